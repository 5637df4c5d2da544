// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/controls.h"

#include "platform/sysutils.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QShortcut>
#include <QStyleOptionFrame>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QValidator>

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace {

ExceptionHook exceptionHook;
AccessibilityHook accessibilityHook;

TShiftState ShiftOf(Qt::KeyboardModifiers keys) {
    TShiftState shift = 0;
    if (keys & Qt::ShiftModifier)
        shift |= ssShift;
    if (keys & Qt::ControlModifier)
        shift |= ssCtrl;
    if (keys & Qt::AltModifier)
        shift |= ssAlt;
    return shift;
}

// Below this a result is no longer legible; a longer text scrolls.
constexpr qreal SmallestFittedPointSize = 5;
// A line edit's maximum length where the form sets none.
constexpr int UnlimitedLength = 32767;

// Refuses a text longer than the limit whole, where the line edit's own maximum length would cut
// a pasted text.
class LengthLimit : public QValidator {
public:
    LengthLimit(int limit, QObject* parent) : QValidator(parent), limit(limit) {}
    State validate(QString& input, int&) const override {
        return input.size() <= limit ? Acceptable : Invalid;
    }

private:
    int limit;
};

} // namespace

void SetExceptionHook(ExceptionHook hook) {
    exceptionHook = std::move(hook);
}

void Dispatch(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::exception& error) {
        if (exceptionHook)
            exceptionHook(error);
    }
}

void UpdateAccessibility(QAccessibleEvent& event) {
    if (accessibilityHook)
        accessibilityHook(event);
    QAccessible::updateAccessibility(&event);
}

void SetAccessibilityHook(AccessibilityHook hook) {
    accessibilityHook = std::move(hook);
}

std::string TControl::Hint() const {
    return FromQString(self->property("Hint").toString());
}

void TControl::SetHint(const std::string& hint) {
    self->setProperty("Hint", ToQString(hint));
    self->setToolTip(ShowHint() ? ToQString(hint) : QString());
}

bool TControl::ShowHint() const {
    return self->property("ShowHint").toBool();
}

int TControl::HelpContext() const {
    return self->property("HelpContext").toInt();
}

void TControl::Loaded() {
    SetHint(Hint());
}

bool TControl::BindEvent(const std::string&, const TEventHandler&) {
    return false;
}

TEdit::TEdit(QWidget* parent) : QLineEdit(parent), TControl(this) {
    InstallControlAccessible();
    // QLineEdit reports only real changes, by typing or from code, synchronously.
    connect(this, &QLineEdit::textChanged, this, [this] {
        FitText();
        // A new result is told to a screen reader, wherever the focus is.
        if (isReadOnly()) {
            QAccessibleValueChangeEvent changed(this, text());
            UpdateAccessibility(changed);
        }
        Fire(OnChange, this);
    });
    connect(this, &QLineEdit::inputRejected, this, &TEdit::Refused);
}

std::string TEdit::Text() const {
    return FromQString(text());
}

void TEdit::SetText(const std::string& value) {
    const QString next = ToQString(value);
    if (next != text())
        setText(next);
}

void TEdit::Loaded() {
    TControl::Loaded();
    formFont = font();
    loaded = true;
    if (maxLength() < UnlimitedLength) {
        setValidator(new LengthLimit(maxLength(), this));
        setMaxLength(UnlimitedLength);
    }
    FitText();
    // Return in the field presses the button that the form names.
    if (const QString name = property("ReturnPresses").toString(); !name.isEmpty()) {
        auto* button = window()->findChild<QAbstractButton*>(name);
        if (!button)
            throw EFormError(FromQString(objectName()) + ".ReturnPresses names '" +
                             FromQString(name) + "', which the window does not have");
        connect(this, &QLineEdit::returnPressed, button, &QAbstractButton::click);
    }
    // "clBtnFace": the field wears the colour of buttons instead of the text background.
    if (property("Color").toString() == "clBtnFace") {
        QPalette colours = palette();
        colours.setColor(QPalette::Base, colours.color(QPalette::Button));
        setPalette(colours);
    }
}

bool TEdit::BindEvent(const std::string& event, const TEventHandler& handler) {
    return event == "OnChange" && Take(handler, OnChange);
}

// A keystroke or a paste the field did not take is told, never dropped without a word.
void TEdit::Refused() {
    QApplication::beep();
    if (!Hint().empty())
        QToolTip::showText(mapToGlobal(QPoint(0, height())), ToQString(Hint()), this);
}

void TEdit::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    FitText();
}

void TEdit::changeEvent(QEvent* event) {
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::ReadOnlyChange)
        FitText();
}

void TEdit::FitText() {
    if (!loaded || fitting)
        return;
    QFont fitted = formFont;
    if (isReadOnly()) {
        // The line edit scrolls its text unless the text's width and one pixel for the
        // cursor fit between two pixels of margin on each side of its contents.
        QStyleOptionFrame panel;
        initStyleOption(&panel);
        const QRect contents = style()
                                   ->subElementRect(QStyle::SE_LineEditContents, &panel, this)
                                   .marginsRemoved(textMargins());
        const int room = contents.width() - 2 * 2;
        const auto width = [this](const QFont& font) {
            return qRound(QFontMetricsF(font).horizontalAdvance(text())) + 1;
        };
        while (width(fitted) > room && fitted.pointSizeF() > SmallestFittedPointSize)
            fitted.setPointSizeF(fitted.pointSizeF() - 0.5);
    }
    if (fitted == font())
        return;
    fitting = true;
    setFont(fitted);
    fitting = false;
}

TLabel::TLabel(QWidget* parent) : QLabel(parent), TControl(this) {}

void TLabel::SetCaption(const std::string& caption) {
    setText(ToQString(caption));
    AutoSize();
}

TPanel::TPanel(QWidget* parent) : QFrame(parent), TControl(this) {}

std::vector<TControl*> TPanel::Controls() const {
    std::vector<TControl*> labels;
    std::vector<TControl*> others;
    for (QObject* child : children())
        if (auto* label = dynamic_cast<TLabel*>(child))
            labels.push_back(label);
        else if (auto* control = dynamic_cast<TControl*>(child))
            others.push_back(control);
    labels.insert(labels.end(), others.begin(), others.end());
    return labels;
}

TGroupBox::TGroupBox(QWidget* parent) : QGroupBox(parent), TControl(this) {}

TButton::TButton(QWidget* parent) : QPushButton(parent), TControl(this) {
    connect(this, &QPushButton::clicked, this, [this] { Fire(OnClick, this); });
}

bool TButton::BindEvent(const std::string& event, const TEventHandler& handler) {
    return event == "OnClick" && Take(handler, OnClick);
}

TRadioButton::TRadioButton(QWidget* parent) : QRadioButton(parent), TControl(this) {
    connect(this, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            Fire(OnClick, this);
    });
}

void TRadioButton::SetChecked(bool checked) {
    // An exclusive button refuses to be unselected while it is the group's selected one.
    if (!checked && isChecked() && autoExclusive()) {
        setAutoExclusive(false);
        setChecked(false);
        setAutoExclusive(true);
        return;
    }
    setChecked(checked);
}

bool TRadioButton::BindEvent(const std::string& event, const TEventHandler& handler) {
    return event == "OnClick" && Take(handler, OnClick);
}

namespace {

// Rows of the height the form asks for, whatever the font.
class ItemHeightDelegate : public QStyledItemDelegate {
public:
    ItemHeightDelegate(int height, QObject* parent) : QStyledItemDelegate(parent), height(height) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(height);
        return size;
    }

private:
    int height;
};

// ASCII reads the same in every 8-bit encoding, and needs no decoder.
QString ItemText(std::string_view item) {
    if (IsAscii(item))
        return QString::fromLatin1(item.data(), static_cast<qsizetype>(item.size()));
    return ToQString(std::string(item));
}

// The items in the order in which adding them one by one leaves them: Qt's order without
// regard to case, equal items in the order of adding. On ASCII that order is the one of the
// bytes folded to lower case, which sorts without a conversion; other items are converted once.
std::vector<std::string_view> NoCaseSorted(std::span<const std::string_view> items) {
    constexpr uint32_t ascii = UINT32_MAX;
    struct Entry {
        std::string_view item;
        uint64_t head; // its first 8 folded bytes, most significant first: most pairs differ there
        uint32_t key;  // where its folded bytes start
        uint32_t wide; // its text, where it is not ASCII
    };
    size_t total = 0;
    for (const std::string_view item : items)
        total += item.size();
    std::string folded;
    folded.reserve(total);
    std::vector<QString> wide;
    std::vector<Entry> entries;
    entries.reserve(items.size());
    for (const std::string_view item : items) {
        if (!IsAscii(item)) {
            entries.push_back({item, 0, 0, static_cast<uint32_t>(wide.size())});
            wide.push_back(ItemText(item));
            continue;
        }
        Entry entry{item, 0, static_cast<uint32_t>(folded.size()), ascii};
        for (size_t i = 0; i < item.size(); ++i) {
            const char c = item[i];
            const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
            folded += lower;
            if (i < 8)
                entry.head |= uint64_t(static_cast<unsigned char>(lower)) << (56 - 8 * i);
        }
        entries.push_back(entry);
    }
    const auto key = [&](const Entry& e) {
        return std::string_view(folded.data() + e.key, e.item.size());
    };
    const auto latin1 = [](const Entry& e) {
        return QLatin1String(e.item.data(), static_cast<qsizetype>(e.item.size()));
    };
    std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        if (a.wide == ascii && b.wide == ascii)
            return a.head != b.head ? a.head < b.head : key(a) < key(b);
        if (a.wide == ascii)
            return QString::compare(wide[b.wide], latin1(a), Qt::CaseInsensitive) > 0;
        if (b.wide == ascii)
            return QString::compare(wide[a.wide], latin1(b), Qt::CaseInsensitive) < 0;
        return QString::compare(wide[a.wide], wide[b.wide], Qt::CaseInsensitive) < 0;
    });
    std::vector<std::string_view> sorted;
    sorted.reserve(entries.size());
    for (const Entry& entry : entries)
        sorted.push_back(entry.item);
    return sorted;
}

} // namespace

int TStrings::Add(const std::string& item) {
    int index = Count();
    if (list->Sorted()) {
        // A sorted list is always in order, so the place after the equal items is found by halves.
        const QString text = ItemText(item);
        int low = 0;
        int high = index;
        while (low < high) {
            const int middle = low + (high - low) / 2;
            if (QString::compare(ItemText(items[static_cast<size_t>(middle)]), text,
                                 Qt::CaseInsensitive) <= 0)
                low = middle + 1;
            else
                high = middle;
        }
        index = low;
    }
    const std::string_view view = item;
    Insert(index, std::span(&view, 1));
    return index;
}

void TStrings::AddStrings(std::span<const std::string_view> added) {
    if (!list->Sorted()) {
        Insert(Count(), added);
        return;
    }
    if (Count() > 0) {
        for (const std::string_view item : added)
            Add(std::string(item));
        return;
    }
    Insert(0, NoCaseSorted(added));
}

void TStrings::Insert(int index, std::span<const std::string_view> added) {
    if (added.empty())
        return;
    beginInsertRows(QModelIndex(), index, index + static_cast<int>(added.size()) - 1);
    items.insert(items.begin() + index, added.begin(), added.end());
    endInsertRows();
}

int TStrings::Count() const {
    return static_cast<int>(items.size());
}

void TStrings::CheckIndex(int index) const {
    if (index < 0 || index >= Count())
        throw EListError("List index out of bounds (" + IntToStr(index) + ")");
}

const std::string& TStrings::Strings(int index) const {
    CheckIndex(index);
    return items[static_cast<size_t>(index)];
}

void TStrings::Delete(int index) {
    CheckIndex(index);
    beginRemoveRows(QModelIndex(), index, index);
    items.erase(items.begin() + index);
    endRemoveRows();
}

void TStrings::Clear() {
    beginResetModel();
    items.clear();
    endResetModel();
}

int TStrings::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Count();
}

QVariant TStrings::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= Count())
        return {};
    return ItemText(items[static_cast<size_t>(index.row())]);
}

TListBox::TListBox(QWidget* parent) : QListView(parent), TControl(this), Items(new TStrings(this)) {
    setModel(Items);
    setSelectionMode(QAbstractItemView::SingleSelection);
}

TListBox::~TListBox() {
    setModel(nullptr);
    delete Items;
}

int TListBox::ItemIndex() const {
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.first().row();
}

void TListBox::SetItemIndex(int index) {
    if (index < 0 || index >= Items->Count()) {
        clearSelection();
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::Clear);
    } else {
        selectionModel()->setCurrentIndex(Items->index(index), QItemSelectionModel::ClearAndSelect);
    }
}

int TListBox::ItemAtPos(int x, int y) const {
    const QModelIndex index = indexAt(QPoint(x, y));
    return index.isValid() ? index.row() : -1;
}

bool TListBox::Sorted() const {
    return property("Sorted").toBool();
}

void TListBox::Loaded() {
    TControl::Loaded();
    const int height = property("ItemHeight").toInt();
    if (height > 0) {
        setItemDelegate(new ItemHeightDelegate(height, this));
        setUniformItemSizes(true);
    }
}

bool TListBox::BindEvent(const std::string& event, const TEventHandler& handler) {
    if (event == "OnClick")
        return Take(handler, OnClick);
    if (event == "OnDblClick")
        return Take(handler, OnDblClick);
    if (event == "OnMouseDown")
        return Take(handler, OnMouseDown);
    if (event == "OnKeyDown")
        return Take(handler, OnKeyDown);
    return false;
}

void TListBox::mousePressEvent(QMouseEvent* event) {
    // Only the left button selects, and only on an item, as a plain list box does.
    if (event->button() == Qt::LeftButton && indexAt(event->position().toPoint()).isValid()) {
        QListView::mousePressEvent(event);
        Fire(OnClick, this);
    } else {
        setFocus(Qt::MouseFocusReason);
        event->accept();
    }
    MouseDown(event, false);
}

void TListBox::mouseDoubleClickEvent(QMouseEvent* event) {
    // On an item or away from every item, as a plain list box does.
    if (event->button() == Qt::LeftButton)
        Fire(OnDblClick, this);
    event->accept();
    MouseDown(event, true);
}

void TListBox::keyPressEvent(QKeyEvent* event) {
    int key = event->key();
    const TShiftState shift = ShiftOf(event->modifiers());
    // Windows makes Shift+F10 a context-menu request of its own, which comes below.
    if (key == Qt::Key_F10 && shift == ssShift && QGuiApplication::platformName() != "windows")
        key = VK_APPS;
    // The context-menu key itself always comes as a request too.
    if (event->key() != Qt::Key_Menu && !KeyDown(key, shift)) {
        event->accept();
        return;
    }
    const int before = ItemIndex();
    QListView::keyPressEvent(event);
    if (ItemIndex() != before)
        Fire(OnClick, this);
}

void TListBox::contextMenuEvent(QContextMenuEvent* event) {
    // The right button is told by OnMouseDown; a request from the keyboard is a key.
    if (event->reason() != QContextMenuEvent::Keyboard) {
        event->ignore();
        return;
    }
    KeyDown(VK_APPS, ShiftOf(event->modifiers()));
    event->accept();
}

bool TListBox::KeyDown(int key, TShiftState shift) {
    if (OnKeyDown)
        Dispatch([&] { OnKeyDown(this, key, shift); });
    return key != 0;
}

void TListBox::MouseDown(QMouseEvent* event, bool isDouble) {
    if (!OnMouseDown)
        return;
    TMouseButton button = TMouseButton::mbLeft;
    TShiftState shift = isDouble ? TShiftState{ssDouble} : TShiftState{0};
    if (event->button() == Qt::RightButton) {
        button = TMouseButton::mbRight;
        shift |= ssRight;
    } else if (event->button() == Qt::MiddleButton) {
        button = TMouseButton::mbMiddle;
        shift |= ssMiddle;
    } else {
        shift |= ssLeft;
    }
    shift |= ShiftOf(event->modifiers());
    const QPoint at = event->position().toPoint();
    Dispatch([&] { OnMouseDown(this, button, shift, at.x(), at.y()); });
}

TMainMenu::TMainMenu(QWidget* parent) : QMenuBar(parent), TControl(this) {
    auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), this);
    f10->setContext(Qt::WindowShortcut);
    connect(f10, &QShortcut::activated, this, [this] {
        // What a tap of Alt does: the menu bar's own keyboard mode, entered or left.
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : window();
        QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_Alt, Qt::AltModifier);
        QCoreApplication::sendEvent(focus, &override);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
        QCoreApplication::sendEvent(focus, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
        QCoreApplication::sendEvent(focus, &release);
    });
}
