#include "dialogs/notebook.h"

#include <QKeyEvent>
#include <QLabel>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>

class Notebook::TabBar : public QTabBar {
public:
    explicit TabBar(QWidget* parent) : QTabBar(parent) {}
    QSize size{80, 20};

protected:
    QSize tabSizeHint(int index) const override { return widened(index); }
    QSize minimumTabSizeHint(int index) const override { return widened(index); }

    // Qt turns the text of tabs on the right on its side; the notebook's
    // tabs keep it level, so each tab is drawn with the shape of a tab on the
    // right and the label of a tab on top.
    void paintEvent(QPaintEvent*) override
    {
        QStylePainter painter(this);
        for (int i = 0; i < count(); ++i) {
            QStyleOptionTab option;
            initStyleOption(&option, i);
            painter.drawControl(QStyle::CE_TabBarTabShape, option);
            option.shape = QTabBar::RoundedNorth;
            // Shortened only where the style's text area cannot hold it.
            const int room = style()->subElementRect(QStyle::SE_TabBarTabText, &option, this).width();
            option.text = fontMetrics().elidedText(option.text, Qt::ElideRight, room);
            painter.drawControl(QStyle::CE_TabBarTabLabel, option);
        }
    }

    // The tabs stand one above the other: Up and Down go from tab to tab,
    // as Left and Right do.
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() != Qt::Key_Up && event->key() != Qt::Key_Down) {
            QTabBar::keyPressEvent(event);
            return;
        }
        const int step = event->key() == Qt::Key_Up ? -1 : 1;
        for (int i = currentIndex() + step; i >= 0 && i < count(); i += step) {
            if (isTabEnabled(i) && isTabVisible(i)) {
                setCurrentIndex(i);
                break;
            }
        }
    }

private:
    // The designed size holds the text; the style draws the label inside
    // padding of its own, which the tab gets on top of that width.
    QSize widened(int index) const
    {
        QStyleOptionTab option;
        option.initFrom(this);
        option.shape = QTabBar::RoundedNorth;
        option.text = tabText(index);
        option.rect = QRect(QPoint(0, 0), size);
        const int text = style()->subElementRect(QStyle::SE_TabBarTabText, &option, this).width();
        return {size.width() + std::max(0, size.width() - text), size.height()};
    }
};

Notebook::Notebook(int id, QWidget* parent) : QTabWidget(parent), tabs(new TabBar(this))
{
    setObjectName(QString::number(id));
    setTabBar(tabs);
    setTabPosition(QTabWidget::East);
    setUsesScrollButtons(false);
}

void Notebook::addPage(QWidget* page, const std::string& tabText, const std::string& statusText)
{
    auto* area = new QWidget;
    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page, 1);
    auto* status = new QLabel(QString::fromStdString(statusText), area);
    status->setObjectName(QStringLiteral("statusText"));
    status->setContentsMargins(4, 2, 4, 2);
    layout->addWidget(status);
    addTab(area, QString::fromStdString(tabText));
}

QWidget* Notebook::page(int index) const
{
    QWidget* area = widget(index);
    if (area == nullptr || area->layout() == nullptr)
        return nullptr;
    return area->layout()->itemAt(0)->widget();
}

std::string Notebook::statusText(int index) const
{
    QWidget* area = widget(index);
    const QLabel* status = area ? area->findChild<QLabel*>(QStringLiteral("statusText"), Qt::FindDirectChildrenOnly) : nullptr;
    return status ? status->text().toStdString() : std::string();
}

void Notebook::setMajorTabSize(const QSize& size)
{
    tabs->size = size;
    // QTabBar lays its tabs out again only on a change of its own settings.
    const bool scrolls = tabs->usesScrollButtons();
    tabs->setUsesScrollButtons(!scrolls);
    tabs->setUsesScrollButtons(scrolls);
}

QSize Notebook::majorTabSize() const
{
    return tabs->size;
}
