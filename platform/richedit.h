// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/controls.h"
#include "platform/print.h"
#include "platform/rtf.h"
#include "platform/sysutils.h"

#include <QObject>
#include <QTextEdit>

#include <string>
#include <utility>
#include <vector>

class QPrinter;
class TRichEdit;

class TRichEditStrings {
public:
    explicit TRichEditStrings(TRichEdit* owner) : edit(owner) {}
    // Reads a rich-text file into the content; raises EFOpenError "Cannot open file %s"
    // with the name as given when it cannot be opened.
    void LoadFromFile(const std::string& fileName);
    // Appends one line as a paragraph of its own. Line breaks in the text stay inside that
    // paragraph, so Add("\n") gives an empty line followed by the paragraph's end.
    void Add(const std::string& line);

private:
    TRichEdit* edit;
};

class ETemplate : public Exception {
    using Exception::Exception;
};

// Reads a template and tells whether it can be printed in a few seconds, before anyone chooses a
// printer: raises EFOpenError as LoadFromFile does, and ETemplate naming why it cannot (shownName
// is the name the user knows it by).
void CheckTemplate(const std::string& fileName, const std::string& shownName);

class TRichEdit : public QTextEdit, public TControl {
    Q_OBJECT
public:
    explicit TRichEdit(QWidget* parent = nullptr);
    ~TRichEdit() override;
    TRichEditStrings* const Lines;
    void Clear();
    // Prints the whole content as one print job of that title on the printer that the print
    // dialog chose last, as PrintDocument does; false when the user cancelled it.
    bool Print(const std::string& title);
    // Puts each value in place of its placeholder wherever the content, its page header and
    // its footer hold it, in the formatting of the placeholder's first character. A placeholder
    // that a word processor saved in runs of different formatting is found all the same.
    void ReplacePlaceholders(const std::vector<std::pair<std::string, std::string>>& values);
    // Puts the lines, each a paragraph of its own in the formatting of the paragraph they
    // replace, in place of the first paragraph of the content that holds the placeholder, as
    // Lines->Add would add them; false, changing nothing, where none holds it.
    bool ReplaceParagraph(const std::string& placeholder, const std::vector<std::string>& lines);
    // The paper, margins, header and footer of the file loaded last.
    RtfPage Page;
};

// The print dialog; a confirmed dialog's printer is the one that printing uses.
class TPrintDialog : public QObject {
    Q_OBJECT
public:
    explicit TPrintDialog(QObject* owner);
    bool Execute();
};
