#include "dialogs/notebook.h"

#include <QLabel>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <QTabBar>
#include <QVBoxLayout>

class Notebook::TabBar : public QTabBar {
public:
    explicit TabBar(QWidget* parent) : QTabBar(parent) {}
    QSize size{80, 20};

protected:
    QSize tabSizeHint(int) const override { return size; }
    QSize minimumTabSizeHint(int) const override { return size; }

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
            option.text = fontMetrics().elidedText(option.text, Qt::ElideRight, option.rect.width() - 4);
            painter.drawControl(QStyle::CE_TabBarTabLabel, option);
        }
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
