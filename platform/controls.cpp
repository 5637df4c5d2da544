#include "platform/controls.h"

#include "platform/forms.h"
#include "platform/sysutils.h"

#include <QMouseEvent>
#include <QStyledItemDelegate>

void Dispatch(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::exception& error) {
        if (Application)
            Application->HandleException(error);
    }
}

QString ToQString(const std::string& s) {
    return QString::fromStdString(ToUtf8(s));
}

std::string FromQString(const QString& s) {
    return s.toLocal8Bit().toStdString();
}

namespace {

template <class Handler> bool Take(const TEventHandler& handler, Handler& slot) {
    if (const auto* h = std::get_if<Handler>(&handler)) {
        slot = *h;
        return true;
    }
    return false;
}

void Fire(const TNotifyEvent& event, TObject* sender) {
    if (event)
        Dispatch([&] { event(sender); });
}

} // namespace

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
    // QLineEdit reports only real changes, by typing or from code, synchronously.
    connect(this, &QLineEdit::textChanged, this, [this] { Fire(OnChange, this); });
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

TLabel::TLabel(QWidget* parent) : QLabel(parent), TControl(this) {}

void TLabel::SetCaption(const std::string& caption) {
    setText(ToQString(caption));
    AutoSize();
}

TPanel::TPanel(QWidget* parent) : QFrame(parent), TControl(this) {}

std::vector<TControl*> TPanel::Controls() const {
    std::vector<TControl*> labels;
    std::vector<TControl*> others;
    for (QObject* child : children()) {
        if (auto* label = dynamic_cast<TLabel*>(child))
            labels.push_back(label);
        else if (auto* control = dynamic_cast<TControl*>(child))
            others.push_back(control);
    }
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

// An item keeps the bytes it was added with: what it shows may not convert back to them.
constexpr int ItemBytes = Qt::UserRole;

} // namespace

int TStrings::Add(const std::string& item) {
    const QString text = ToQString(item);
    int index = list->count();
    if (list->Sorted()) {
        index = 0;
        while (index < list->count() &&
               QString::compare(list->item(index)->text(), text, Qt::CaseInsensitive) <= 0)
            ++index;
    }
    auto* entry = new QListWidgetItem(text);
    entry->setData(ItemBytes, QByteArray::fromStdString(item));
    list->insertItem(index, entry);
    return index;
}

int TStrings::Count() const {
    return list->count();
}

std::string TStrings::Strings(int index) const {
    if (index < 0 || index >= list->count())
        throw EListError("List index out of bounds (" + IntToStr(index) + ")");
    const QVariant bytes = list->item(index)->data(ItemBytes);
    return bytes.isValid() ? bytes.toByteArray().toStdString()
                           : FromQString(list->item(index)->text());
}

void TStrings::Delete(int index) {
    if (index < 0 || index >= list->count())
        throw EListError("List index out of bounds (" + IntToStr(index) + ")");
    delete list->takeItem(index);
}

TListBox::TListBox(QWidget* parent)
    : QListWidget(parent), TControl(this), Items(new TStrings(this)) {
    setSelectionMode(QAbstractItemView::SingleSelection);
}

TListBox::~TListBox() {
    delete Items;
}

int TListBox::ItemIndex() const {
    const QList<QListWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? -1 : row(selected.first());
}

void TListBox::SetItemIndex(int index) {
    if (index < 0 || index >= count()) {
        clearSelection();
        setCurrentRow(-1, QItemSelectionModel::Clear);
    } else {
        setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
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
    return false;
}

void TListBox::mousePressEvent(QMouseEvent* event) {
    // Only the left button selects, and only on an item, as a plain list box does.
    if (event->button() == Qt::LeftButton && indexAt(event->position().toPoint()).isValid()) {
        QListWidget::mousePressEvent(event);
        Fire(OnClick, this);
    } else {
        setFocus(Qt::MouseFocusReason);
        event->accept();
    }
    MouseDown(event, false);
}

void TListBox::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && indexAt(event->position().toPoint()).isValid())
        Fire(OnDblClick, this);
    event->accept();
    MouseDown(event, true);
}

void TListBox::keyPressEvent(QKeyEvent* event) {
    const int before = ItemIndex();
    QListWidget::keyPressEvent(event);
    if (ItemIndex() != before)
        Fire(OnClick, this);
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
    const Qt::KeyboardModifiers keys = event->modifiers();
    if (keys & Qt::ShiftModifier)
        shift |= ssShift;
    if (keys & Qt::ControlModifier)
        shift |= ssCtrl;
    if (keys & Qt::AltModifier)
        shift |= ssAlt;
    const QPoint at = event->position().toPoint();
    Dispatch([&] { OnMouseDown(this, button, shift, at.x(), at.y()); });
}

TMainMenu::TMainMenu(QWidget* parent) : QMenuBar(parent), TControl(this) {}
