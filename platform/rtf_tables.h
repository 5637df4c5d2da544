// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/rtf_text.h"
#include "platform/rtf_words.h"

#include <QByteArray>
#include <QColor>
#include <QString>

#include <algorithm>
#include <map>
#include <vector>

namespace rtf {

constexpr int MaxTableEntries = 4096;
constexpr int MaxFontNameBytes = 256;

struct Font {
    QString family;
    int charset = -1;
};

// An entry's name is complete at ';', at the next \f or at the end of its group; the bytes are
// decoded then, once its charset is known.
class FontTable {
public:
    void Select(int entry, int documentCodePage) {
        CommitNamed(documentCodePage);
        number = std::max(entry, 0);
        charset = -1;
    }
    void SetCharset(int value) { charset = value; }
    void AddNameByte(char b) {
        if (name.size() < MaxFontNameBytes)
            name.append(b);
    }
    void CommitNamed(int documentCodePage) {
        if (!name.isEmpty())
            Commit(documentCodePage);
    }
    void Commit(int documentCodePage) {
        if (number >= 0 && (fonts.size() < MaxTableEntries || fonts.count(number))) {
            const int codePage = CodePageOfCharset(charset, documentCodePage);
            fonts[number] = {Decode(name, codePage).trimmed(), charset};
        }
        name.clear();
    }
    const Font* Find(int entry) const {
        const auto found = fonts.find(entry);
        return found == fonts.end() ? nullptr : &found->second;
    }

private:
    std::map<int, Font> fonts;
    int number = -1;
    int charset = -1;
    QByteArray name;
};

class ColourTable {
public:
    void Set(Word component, int value) {
        const int level = std::clamp(value, 0, 255);
        if (component == Word::Red)
            red = level;
        else if (component == Word::Green)
            green = level;
        else if (component == Word::Blue)
            blue = level;
    }
    // An entry without components is the automatic colour.
    void Commit() {
        if (colours.size() < MaxTableEntries) {
            const bool given = red >= 0 || green >= 0 || blue >= 0;
            colours.push_back(
                given ? QColor(std::max(red, 0), std::max(green, 0), std::max(blue, 0)) : QColor());
        }
        red = green = blue = -1;
    }
    // Invalid for the automatic colour: index 0, an empty entry or an index past the table.
    QColor At(int index) const {
        return index > 0 && index < static_cast<int>(colours.size()) ? colours[index] : QColor();
    }

private:
    std::vector<QColor> colours;
    int red = -1;
    int green = -1;
    int blue = -1;
};

} // namespace rtf
