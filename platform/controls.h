// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/strings.h"

#include <QAbstractListModel>
#include <QAccessible>
#include <QAction>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <exception>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

using TObject = QObject;
enum class TMouseButton { mbLeft, mbRight, mbMiddle };
enum TShiftFlag : unsigned {
    ssShift = 1,
    ssAlt = 2,
    ssCtrl = 4,
    ssLeft = 8,
    ssRight = 16,
    ssMiddle = 32,
    ssDouble = 64
};
using TShiftState = unsigned;
using TNotifyEvent = std::function<void(TObject* sender)>;
using TMouseEvent =
    std::function<void(TObject* sender, TMouseButton button, TShiftState shift, int x, int y)>;
// A handler that sets key to 0 keeps the control from acting on the key itself.
using TKeyEvent = std::function<void(TObject* sender, int& key, TShiftState shift)>;
using TEventHandler = std::variant<TNotifyEvent, TMouseEvent, TKeyEvent>;

// Key codes of OnKeyDown. VK_APPS is the context-menu key, and Shift+F10 where the platform
// does not make that a context-menu request itself.
enum TVirtualKey : int { VK_DELETE = Qt::Key_Delete, VK_APPS = Qt::Key_Menu };

// Runs an event handler; an exception that escapes it goes to the exception hook right here, and
// the caller goes on. The application installs its default error handler there; without a hook
// the exception is dropped.
void Dispatch(const std::function<void()>& call);
using ExceptionHook = std::function<void(const std::exception& error)>;
void SetExceptionHook(ExceptionHook hook);

// Tells assistive technology of a change. Qt passes such events on only while a screen reader
// listens, which it never does on the offscreen platform of the tests; a hook sees every
// event first.
void UpdateAccessibility(QAccessibleEvent& event);
using AccessibilityHook = std::function<void(QAccessibleEvent& event)>;
void SetAccessibilityHook(AccessibilityHook hook);

// What screen readers are told of the controls (accessible.cpp): each control that needs it
// installs it when it is made.
void InstallControlAccessible();

// Tells a screen reader a result the moment it is worked out, wherever the focus is, as the
// notification of the source's window: its name is the text, its description the source's name.
void Announce(QWidget* source, const std::string& text);

// The window's notification: screen readers speak a notification as it shows.
class TAnnouncement : public QWidget {
    Q_OBJECT
public:
    explicit TAnnouncement(QWidget* window);
};

// What every control of a form shares. The form definition sets HelpContext, Hint and
// ShowHint as properties; a hint is the tool tip, shown only where ShowHint is set.
class TControl {
public:
    explicit TControl(QWidget* widget) : self(widget) {}
    virtual ~TControl() = default;

    bool Enabled() const { return self->isEnabled(); }
    void SetEnabled(bool enabled) { self->setEnabled(enabled); }
    void SetVisible(bool visible) { self->setVisible(visible); }
    std::string Hint() const;
    void SetHint(const std::string& hint);
    bool ShowHint() const;
    int HelpContext() const;

    // After the form definition has set every property of every control.
    virtual void Loaded();
    // Binds the handler to the named event ("OnClick", ...); false when the control has
    // no such event or the handler is of another kind.
    virtual bool BindEvent(const std::string& event, const TEventHandler& handler);

protected:
    // Puts the handler into the event's slot when it is of the slot's kind.
    template <class Handler> static bool Take(const TEventHandler& handler, Handler& slot) {
        if (const auto* h = std::get_if<Handler>(&handler)) {
            slot = *h;
            return true;
        }
        return false;
    }
    static void Fire(const TNotifyEvent& event, TObject* sender) {
        if (event)
            Dispatch([&] { event(sender); });
    }

    QWidget* self;
};

// A read-only field shows a result: its whole text is always in sight, in a smaller font
// where the field is too narrow for it. A field's maximum length refuses a longer text whole,
// typed or pasted, with a beep and its hint beside it, instead of cutting it.
class TEdit : public QLineEdit, public TControl {
    Q_OBJECT
public:
    explicit TEdit(QWidget* parent = nullptr);
    std::string Text() const;
    // Runs OnChange to its end before it returns, and only when the text changes.
    void SetText(const std::string& text);
    void SelectAll() { selectAll(); }
    // Where a character of the text is on the screen, for a screen reader.
    QRect CharacterRect(int offset) const;
    void Loaded() override;
    bool BindEvent(const std::string& event, const TEventHandler& handler) override;

    TNotifyEvent OnChange;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void FitText();
    void Refused();

    QFont formFont;
    bool loaded = false;
    bool fitting = false;
};

// Labels and static texts take the width of their caption, so no font cuts them short.
class TLabel : public QLabel, public TControl {
    Q_OBJECT
public:
    explicit TLabel(QWidget* parent = nullptr);
    void Loaded() override {
        TControl::Loaded();
        AutoSize();
    }
    std::string Caption() const { return FromQString(text()); }
    void SetCaption(const std::string& caption);

protected:
    void AutoSize() { resize(sizeHint().width(), height()); }
};

class TStaticText : public TLabel {
    Q_OBJECT
public:
    explicit TStaticText(QWidget* parent = nullptr) : TLabel(parent) {}
};

class TPanel : public QFrame, public TControl {
    Q_OBJECT
public:
    explicit TPanel(QWidget* parent = nullptr);
    // The panel's controls in its own order: labels first, then the others, each group in
    // the order of the form definition.
    std::vector<TControl*> Controls() const;
};

class TGroupBox : public QGroupBox, public TControl {
    Q_OBJECT
public:
    explicit TGroupBox(QWidget* parent = nullptr);
    std::string Caption() const { return FromQString(title()); }
    void SetCaption(const std::string& caption) { setTitle(ToQString(caption)); }
};

class TButton : public QPushButton, public TControl {
    Q_OBJECT
public:
    explicit TButton(QWidget* parent = nullptr);
    bool BindEvent(const std::string& event, const TEventHandler& handler) override;

    TNotifyEvent OnClick;
};

// OnClick runs when the button becomes selected, by the user or from code; clicking the
// selected button runs nothing. Code may leave a group with no button selected.
class TRadioButton : public QRadioButton, public TControl {
    Q_OBJECT
public:
    explicit TRadioButton(QWidget* parent = nullptr);
    bool Checked() const { return isChecked(); }
    void SetChecked(bool checked);
    std::string Caption() const { return FromQString(text()); }
    bool BindEvent(const std::string& event, const TEventHandler& handler) override;

    TNotifyEvent OnClick;
};

class TListBox;

// The items of a list box: the bytes each was added with, shown as text when the list paints
// them, so that a long list costs little more than its bytes.
class TStrings : public QAbstractListModel {
public:
    explicit TStrings(TListBox* owner) : list(owner) {}
    // Sorted lists place the new item in order without regard to case, after the items equal
    // to it; returns its index.
    int Add(const std::string& item);
    // The same as adding the items one by one, but the list hears of them once.
    void AddStrings(std::span<const std::string_view> items);
    int Count() const;
    // The bytes the item was added with. Raises EListError "List index out of bounds (%d)"
    // for an index that names no item.
    const std::string& Strings(int index) const;
    void Delete(int index);
    void Clear();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    // Every item of the list is made here.
    void Insert(int index, std::span<const std::string_view> added);
    void CheckIndex(int index) const;

    TListBox* list;
    std::vector<std::string> items;
};

// OnClick runs when the user selects an item (mouse or keyboard), never when code sets
// ItemIndex. OnMouseDown runs for every button press, after the list's own handling.
// OnKeyDown runs for every key press before the list's own handling.
class TListBox : public QListView, public TControl {
    Q_OBJECT
public:
    explicit TListBox(QWidget* parent = nullptr);
    ~TListBox() override;
    TStrings* const Items;
    int ItemIndex() const;
    void SetItemIndex(int index);
    // The item at a point of the list's client area; -1 where there is none.
    int ItemAtPos(int x, int y) const;
    bool Sorted() const;
    void Loaded() override;
    bool BindEvent(const std::string& event, const TEventHandler& handler) override;

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TMouseEvent OnMouseDown;
    TKeyEvent OnKeyDown;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void MouseDown(QMouseEvent* event, bool isDouble);
    // False when the handler took the key.
    bool KeyDown(int key, TShiftState shift);
};

// F10, like a tap of Alt, takes the keyboard to the menu bar and back.
class TMainMenu : public QMenuBar, public TControl {
    Q_OBJECT
public:
    explicit TMainMenu(QWidget* parent = nullptr);
};

// Menu items are plain actions: the form binds their OnClick to triggered().
using TMenuItem = QAction;

class TTabSheet;
class QStackedWidget;
class QButtonGroup;
class QAbstractButton;

// Pages with a header of tabs that wraps onto several rows when they do not fit on one.
// OnChange runs when the user brings a page to the front, never when code does.
class TPageControl : public QWidget, public TControl {
    Q_OBJECT
public:
    explicit TPageControl(QWidget* parent = nullptr);
    // What the form definition's loader calls for each page.
    void addWidget(QWidget* page);
    void setCurrentIndex(int index) { SetActivePageIndex(index); }

    int PageCount() const;
    TTabSheet* Pages(int index) const;
    int ActivePageIndex() const;
    TTabSheet* ActivePage() const;
    void SetActivePageIndex(int index);
    void Loaded() override;
    bool BindEvent(const std::string& event, const TEventHandler& handler) override;

    TNotifyEvent OnChange;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LayoutTabs();
    void UserSelects(int index);

    QWidget* header;
    QStackedWidget* stack;
    QButtonGroup* tabs;
    std::vector<QAbstractButton*> tabButtons;
};

class TTabSheet : public QWidget, public TControl {
    Q_OBJECT
public:
    explicit TTabSheet(QWidget* parent = nullptr);
    std::string Caption() const;
    int PageIndex() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
};

// Places the children that the form definition aligns: "alClient" fills the parent,
// "alBottom" keeps its top and reaches down to the parent's bottom across its whole width.
void AlignChildren(QWidget* parent);
