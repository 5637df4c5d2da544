// SPDX-License-Identifier: GPL-3.0-or-later
// What screen readers are told of the controls: part of controls.
#include "platform/controls.h"

#include <QAccessibleWidget>
#include <QFontMetrics>

namespace {

// A field as a screen reader reads it: Qt's own interface for a line edit gives each character
// an empty run of text attributes, and a screen reader that joins the runs drops the last
// character ("53.21" for 53.217). One run over the whole text mends that; the rest is as Qt's.
class EditAccessible : public QAccessibleWidget,
                       public QAccessibleTextInterface,
                       public QAccessibleEditableTextInterface {
public:
    // The only constructor takes a TEdit, which is what lets Edit() cast widget() back without a
    // check.
    explicit EditAccessible(TEdit* edit) : QAccessibleWidget(edit, QAccessible::EditableText) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value)
            return Edit()->text();
        return QAccessibleWidget::text(t);
    }
    // A new value for a read-only field is dropped here and does not reach the base class either.
    // A value that is taken goes through QLineEdit, so a real change runs OnChange as typing does.
    void setText(QAccessible::Text t, const QString& text) override {
        if (t == QAccessible::Value && !Edit()->isReadOnly())
            Edit()->setText(text);
        else if (t != QAccessible::Value)
            QAccessibleWidget::setText(t, text);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = true;
        state.readOnly = Edit()->isReadOnly();
        state.selectableText = true;
        return state;
    }
    // The casts matter: each base has its own address inside the object, and the caller takes the
    // returned void* for exactly the type it asked for. A bare "this" would point at the wrong
    // part.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // Both ends are 0 unless there is a selection to tell. The end is exclusive: with "21"
    // selected in "53.217", start is 3 and end is 3 + 2 = 5.
    void selection(int index, int* start, int* end) const override {
        *start = *end = 0;
        if (index != 0 || !Edit()->hasSelectedText())
            return;
        *start = Edit()->selectionStart();
        *end = *start + static_cast<int>(Edit()->selectedText().size());
    }
    int selectionCount() const override { return Edit()->hasSelectedText() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override {
        if (index == 0)
            Edit()->deselect();
    }
    // The interface gives an exclusive end, the line edit wants a length: 3 and 5 become
    // setSelection(3, 2). One selection is all a line edit has, so an index other than 0 does
    // nothing.
    void setSelection(int index, int start, int end) override {
        if (index == 0)
            Edit()->setSelection(start, end - start);
    }
    int cursorPosition() const override { return Edit()->cursorPosition(); }
    void setCursorPosition(int position) override { Edit()->setCursorPosition(position); }
    // The character at end is not included, so 3 and 5 give "21" of "53.217". An end beyond the
    // text is cut to it by mid().
    QString text(int start, int end) const override {
        return start > end ? QString() : Edit()->text().mid(start, end - start);
    }
    // Qt's own search finds the boundaries in this and the next two methods; the offset is made a
    // real position first.
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                             int* end) const override {
        return QAccessibleTextInterface::textBeforeOffset(Offset(offset), type, start, end);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                            int* end) const override {
        return QAccessibleTextInterface::textAfterOffset(Offset(offset), type, start, end);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                         int* end) const override {
        return QAccessibleTextInterface::textAtOffset(Offset(offset), type, start, end);
    }
    int characterCount() const override { return static_cast<int>(Edit()->text().size()); }
    QRect characterRect(int offset) const override { return Edit()->CharacterRect(offset); }
    // The point comes in screen coordinates. The answer is the nearest cursor position, so a point
    // to the right of the text gives its length.
    int offsetAtPoint(const QPoint& point) const override {
        return Edit()->cursorPositionAt(Edit()->mapFromGlobal(point));
    }
    // The field scrolls to keep its cursor in sight. Going to the end first and the start last
    // shows as much of the range as fits, and its start in any case. The cursor stays at the
    // start.
    void scrollToSubstring(int start, int end) override {
        Edit()->setCursorPosition(end);
        Edit()->setCursorPosition(start);
    }
    // The offset is ignored: for "53.217" the run is 0 to 6 wherever it is asked for, with no
    // attributes.
    QString attributes(int, int* start, int* end) const override {
        *start = 0;
        *end = characterCount();
        return {};
    }

    void deleteText(int start, int end) override {
        Edit()->setText(Edit()->text().remove(start, end - start));
    }
    void insertText(int offset, const QString& text) override {
        Edit()->setText(Edit()->text().insert(offset, text));
    }
    // One setText for the whole replacement, so OnChange runs once and never sees the text with
    // the old part gone and the new one not yet in.
    void replaceText(int start, int end, const QString& text) override {
        Edit()->setText(Edit()->text().replace(start, end - start, text));
    }

private:
    TEdit* Edit() const { return static_cast<TEdit*>(widget()); }
    // -2 asks for the text at the cursor.
    int Offset(int offset) const { return offset == -2 ? cursorPosition() : offset; }
};

// Qt calls this with a class name, going up from the object's own class through its bases, so a
// class derived from TEdit gets here as "TEdit" too. A null result leaves the object to Qt's other
// interfaces.
QAccessibleInterface* ControlAccessible(const QString& key, QObject* object) {
    if (!object || !object->isWidgetType())
        return nullptr;
    if (key == QLatin1String("TAnnouncement"))
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Notification);
    if (key == QLatin1String("TEdit"))
        return new EditAccessible(static_cast<TEdit*>(object));
    return nullptr;
}

} // namespace

void InstallControlAccessible() {
    static const bool installed = [] {
        QAccessible::installFactory(ControlAccessible);
        return true;
    }();
    (void)installed;
}

// As a child of the window it is deleted with it, and Announce finds it there again.
TAnnouncement::TAnnouncement(QWidget* window) : QWidget(window) {
    InstallControlAccessible();
    setObjectName("Announcement");
    hide();
}

void Announce(QWidget* source, const std::string& text) {
    QWidget* window = source->window();
    // Direct children only: a dialog owned by this window may have a notification of its own,
    // which must not be taken for this one.
    auto* note = window->findChild<TAnnouncement*>(QString(), Qt::FindDirectChildrenOnly);
    if (!note)
        note = new TAnnouncement(window);
    QString from;
    if (QAccessibleInterface* face = QAccessible::queryAccessibleInterface(source))
        from = face->text(QAccessible::Name);
    // Each change is an event a screen reader must work through before it speaks.
    if (note->accessibleDescription() != from)
        note->setAccessibleDescription(from);
    // The name has to be in place before the show event, which is when it is read out.
    note->setAccessibleName(ToQString(text));
    // Shown again for every text, though it never shows on the screen.
    QAccessibleEvent shown(note, QAccessible::ObjectShow);
    UpdateAccessibility(shown);
}

QRect TEdit::CharacterRect(int offset) const {
    // From where the cursor is drawn, which knows how far the text is scrolled.
    const QFontMetrics metrics(font());
    const QString shown = text();
    // The distance between two characters is the difference of the text widths before them. With 8
    // pixels a character, the cursor at 4 and offset 1, x is the cursor's place + 8 - 32, 24
    // pixels to its left.
    const int x = cursorRect().center().x() + metrics.horizontalAdvance(shown.left(offset)) -
                  metrics.horizontalAdvance(shown.left(cursorPosition()));
    // The offset just after the last character is a valid place without a character, hence a box
    // of no width.
    const int width = offset < shown.size() ? metrics.horizontalAdvance(shown.at(offset)) : 0;
    const QRect box(x, cursorRect().top(), width, cursorRect().height());
    return QRect(mapToGlobal(box.topLeft()), box.size());
}
