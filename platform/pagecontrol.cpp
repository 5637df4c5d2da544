// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/controls.h"

#include <QAccessibleWidget>
#include <QButtonGroup>
#include <QKeyEvent>
#include <QStackedWidget>
#include <QToolButton>

namespace {

// The header and its tabs, told apart so that assistive technology hears page tabs.
class TabHeader : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
};

// Q_OBJECT gives the class a meta-object name of its own, and AccessibleTabs picks the interface
// by that name.
class TabButton : public QToolButton {
    Q_OBJECT
public:
    using QToolButton::QToolButton;
};

// Holds no state: caption and selection are read from the button at each call, so they cannot fall
// behind it.
class AccessibleTab : public QAccessibleWidget {
public:
    explicit AccessibleTab(TabButton* tab) : QAccessibleWidget(tab, QAccessible::PageTab) {}
    QString text(QAccessible::Text t) const override {
        // The base class does not take a name from a button's caption, so the name is answered
        // here and other kinds of text are left to it.
        return t == QAccessible::Name ? Tab()->text() : QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.selectable = true;
        state.selected = Tab()->isChecked();
        return state;
    }
    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    // click() emits clicked just as a mouse press does, so the action runs through UserSelects and
    // can fire OnChange.
    void doAction(const QString& name) override {
        if (name == pressAction())
            Tab()->click();
        else
            QAccessibleWidget::doAction(name);
    }

private:
    // The constructor takes only a TabButton, so the object behind the interface is one and the
    // static cast holds.
    TabButton* Tab() const { return static_cast<TabButton*>(object()); }
};

// Qt offers each accessibility factory the class name of an object; a null answer lets it go on to
// other factories or to a base class's name.
QAccessibleInterface* AccessibleTabs(const QString& key, QObject* object) {
    if (key == "TabButton")
        return new AccessibleTab(static_cast<TabButton*>(object));
    if (key == "TabHeader")
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::PageTabList);
    return nullptr;
}

// The front tab wears its page's colours; the others stay back in the colours of buttons. Every
// colour comes from the palette, so that a dark one keeps the captions legible.
const char* const TabStyle =
    "QToolButton { border: 1px solid palette(dark); border-bottom: none;"
    " border-top-left-radius: 3px; border-top-right-radius: 3px;"
    " padding: 1px 5px; background: palette(button); color: palette(button-text); }"
    "QToolButton:checked { background: palette(base); color: palette(text);"
    " border-color: palette(shadow); }"
    "QToolButton:focus { text-decoration: underline; }";

} // namespace

TPageControl::TPageControl(QWidget* parent)
    : QWidget(parent), TControl(this), header(new TabHeader(this)), stack(new QStackedWidget(this)),
      tabs(new QButtonGroup(this)) {
    // The factory is global to the process, so a function-local static installs it with the first
    // page control and not again with later ones.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(AccessibleTabs);
        return true;
    }();
    (void)factoryInstalled;
    header->setObjectName("PageControlTabs");
    // Once for all tabs: a sheet of each tab's own is parsed and styled once per tab.
    header->setStyleSheet(TabStyle);
    stack->setFrameShape(QFrame::StyledPanel);
    // Checking one tab unchecks the one before, so SetActivePageIndex has only the new tab to
    // check.
    tabs->setExclusive(true);
}

// Keeps a tab's place in tabButtons equal to its page's index in the stack: both are appended to,
// and the index is taken before the push. Other methods use one index for both.
void TPageControl::addWidget(QWidget* page) {
    stack->addWidget(page);
    auto* tab = new TabButton(header);
    tab->setCheckable(true);
    tab->setAutoRaise(false);
    tab->setFocusPolicy(Qt::NoFocus);
    // Sends the tab's key presses through eventFilter, where the arrow keys are handled.
    tab->installEventFilter(this);
    const int index = static_cast<int>(tabButtons.size());
    tabs->addButton(tab, index);
    tabButtons.push_back(tab);
    // The index is captured by value and stays fixed, so pages may not be inserted or reordered
    // later. clicked is not emitted by setChecked, so a page change made in code does not come
    // back through here.
    connect(tab, &QToolButton::clicked, this, [this, index] { UserSelects(index); });
    // QStackedWidget makes its first page current by itself. With page 0 just added, both indexes
    // are 0 and its tab must be shown as the front one.
    if (index == stack->currentIndex()) {
        tab->setChecked(true);
        tab->setFocusPolicy(Qt::TabFocus);
    }
}

int TPageControl::PageCount() const {
    return stack->count();
}

// Null for an index out of range, and for a page that is not a TTabSheet.
TTabSheet* TPageControl::Pages(int index) const {
    return qobject_cast<TTabSheet*>(stack->widget(index));
}

int TPageControl::ActivePageIndex() const {
    return stack->currentIndex();
}

TTabSheet* TPageControl::ActivePage() const {
    return Pages(ActivePageIndex());
}

// An index out of range is ignored. OnChange is not fired from here; that is left to UserSelects,
// so code can change the page without running the handler.
void TPageControl::SetActivePageIndex(int index) {
    if (index < 0 || index >= PageCount())
        return;
    stack->setCurrentIndex(index);
    // Like a tab bar, the tabs are one stop in the focus order: the front tab.
    for (size_t i = 0; i < tabButtons.size(); ++i)
        tabButtons[i]->setFocusPolicy(static_cast<int>(i) == index ? Qt::TabFocus : Qt::NoFocus);
    tabButtons[static_cast<size_t>(index)]->setChecked(true);
}

// Runs when the pages and their controls exist: captions come from properties set by then, and the
// focus chain must already hold the controls. Every page must be a TTabSheet, as its caption is
// read without a null test.
void TPageControl::Loaded() {
    TControl::Loaded();
    for (int i = 0; i < PageCount(); ++i) {
        tabButtons[static_cast<size_t>(i)]->setText(ToQString(Pages(i)->Caption()));
        tabButtons[static_cast<size_t>(i)]->setObjectName(stack->widget(i)->objectName() +
                                                          "Button");
    }
    // The tabs come in the focus order just before the pages' controls, so that on every page
    // the front tab leads to that page. Only widgets that take focus can be ordered.
    for (QAbstractButton* tab : tabButtons)
        tab->setFocusPolicy(Qt::TabFocus);
    // The focus chain is a ring through the whole window, so the walk ends when it comes back to
    // the window itself.
    QWidget* top = window();
    for (QWidget* next = top->nextInFocusChain(); next != top; next = next->nextInFocusChain()) {
        if (!stack->isAncestorOf(next) || !(next->focusPolicy() & Qt::TabFocus))
            continue;
        // Each tab is put right after the one before it. If the chain ran A, Edit, it becomes A,
        // tab 0, tab 1, Edit.
        QWidget* before = next->previousInFocusChain();
        for (QAbstractButton* tab : tabButtons) {
            QWidget::setTabOrder(before, tab);
            before = tab;
        }
        break;
    }
    // Takes the focus policy lent to every tab for the ordering away again from all but the front
    // one. With no pages the index is -1 and nothing happens.
    SetActivePageIndex(ActivePageIndex());
    // The captions have just changed the tabs' size hints, so their places must be worked out
    // again.
    LayoutTabs();
}

// The handler is offered to Take only for OnChange; another event name gives false.
bool TPageControl::BindEvent(const std::string& event, const TEventHandler& handler) {
    return event == "OnChange" && Take(handler, OnChange);
}

void TPageControl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayoutTabs();
}

bool TPageControl::eventFilter(QObject* watched, QEvent* event) {
    // Arrow keys on a focused tab move to the neighbouring page, as tabs do.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Left || key == Qt::Key_Right) {
            const int step = key == Qt::Key_Left ? -1 : 1;
            const int next = ActivePageIndex() + step;
            if (next >= 0 && next < PageCount()) {
                UserSelects(next);
                tabButtons[static_cast<size_t>(next)]->setFocus(Qt::TabFocusReason);
            }
            // Also swallowed at the first and last tab, where the page stays: otherwise the
            // button's own arrow-key handling could move the focus.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TPageControl::LayoutTabs() {
    // Tabs go left to right and wrap onto a new row where the width runs out.
    int x = 0;
    int y = 0;
    int rowHeight = 0;
    for (QAbstractButton* tab : tabButtons) {
        const QSize size = tab->sizeHint();
        // At a width of 200, a third tab of 80 would end at 240 and so starts the next row. The
        // test for x > 0 keeps a tab wider than the control from leaving an empty row above it.
        if (x > 0 && x + size.width() > width()) {
            x = 0;
            y += rowHeight;
        }
        tab->setGeometry(x, y, size.width(), size.height());
        x += size.width();
        rowHeight = std::max(rowHeight, size.height());
    }
    const int headerHeight = y + rowHeight;
    header->setGeometry(0, 0, width(), headerHeight);
    // The pages get what the rows of tabs leave, never a negative height when the control is lower
    // than its tabs.
    stack->setGeometry(0, headerHeight, width(), std::max(0, height() - headerHeight));
}

// Selecting the front tab again fires nothing. Otherwise the page changes first, so an OnChange
// handler already sees the new index.
void TPageControl::UserSelects(int index) {
    if (index == ActivePageIndex()) {
        tabButtons[static_cast<size_t>(index)]->setChecked(true);
        return;
    }
    SetActivePageIndex(index);
    Fire(OnChange, this);
}

TTabSheet::TTabSheet(QWidget* parent) : QWidget(parent), TControl(this) {}

std::string TTabSheet::Caption() const {
    return FromQString(property("Caption").toString());
}

// The stack becomes the parent of its pages, so the page control is found further up and not as
// the direct parent. Gives -1 for a sheet that is in none.
int TTabSheet::PageIndex() const {
    for (QWidget* p = parentWidget(); p; p = p->parentWidget())
        if (auto* pages = qobject_cast<TPageControl*>(p))
            for (int i = 0; i < pages->PageCount(); ++i)
                if (pages->Pages(i) == this)
                    return i;
    return -1;
}

void TTabSheet::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    AlignChildren(this);
}

// Places direct children only. alBottom keeps the child's top and stretches it down: at y 260 in a
// parent 300 high it becomes 40 high. Other values of Align, or none, leave the child where it is.
void AlignChildren(QWidget* parent) {
    for (QObject* child : parent->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (!widget)
            continue;
        const QString align = widget->property("Align").toString();
        if (align == "alClient")
            widget->setGeometry(parent->rect());
        else if (align == "alBottom")
            widget->setGeometry(0, widget->y(), parent->width(),
                                std::max(0, parent->height() - widget->y()));
    }
}

#include "pagecontrol.moc"
