#pragma once

#include <QSize>
#include <QTabWidget>

#include <string>

// The settings dialog's notebook: major tabs on the right, their text set
// horizontally in tabs of one fixed size, and below every page its status
// text.
class Notebook : public QTabWidget {
public:
    Notebook(int id, QWidget* parent);

    // Adds the page at the end with its tab text and its status text.
    void addPage(QWidget* page, const std::string& tabText, const std::string& statusText);
    // The page itself (not the area that also holds its status line).
    QWidget* page(int index) const;
    std::string statusText(int index) const;

    void setMajorTabSize(const QSize& size);
    QSize majorTabSize() const;

private:
    class TabBar;
    TabBar* tabs;
};
