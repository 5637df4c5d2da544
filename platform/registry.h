// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <string>

class QSettings;

// Per-user settings under a key path such as "Software\Maker\Program": sections are groups
// and idents are keys of QSettings("Maker", "Program").
class TRegIniFile {
public:
    explicit TRegIniFile(const std::string& keyPath);
    ~TRegIniFile();
    // The default when the value is missing; raises ERegistryException
    // "Invalid data type for '<ident>'" when the stored value is not a single string.
    std::string ReadString(const std::string& section, const std::string& ident,
                           const std::string& defaultValue);
    // Whether a value of any type is stored under the ident.
    bool ValueExists(const std::string& section, const std::string& ident) const;
    void WriteString(const std::string& section, const std::string& ident,
                     const std::string& value);

private:
    std::unique_ptr<QSettings> settings;
};
