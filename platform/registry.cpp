// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/registry.h"

#include "platform/strings.h"
#include "platform/sysutils.h"

#include <QSettings>

// Keeps text settings in a QSettings store picked by a registry-style key path. The constructor
// drops a leading "Software" in any letter case, takes the next part as the organization and joins
// the rest with slashes as the application. Reads and writes then share that store and address a
// value as section/ident.
TRegIniFile::TRegIniFile(const std::string& keyPath) {
    QStringList parts = ToQString(keyPath).split('\\', Qt::SkipEmptyParts);
    if (!parts.isEmpty() && parts.first().compare("Software", Qt::CaseInsensitive) == 0)
        parts.removeFirst();
    const QString organization = parts.value(0);
    const QString application = parts.mid(1).join('/');
    settings = std::make_unique<QSettings>(organization, application);
}

// Defined here because the header only declares QSettings, and deleting it needs the full type.
TRegIniFile::~TRegIniFile() = default;

std::string TRegIniFile::ReadString(const std::string& section, const std::string& ident,
                                    const std::string& defaultValue) {
    const QString key = ToQString(section) + "/" + ToQString(ident);
    if (!settings->contains(key))
        return defaultValue;
    const QVariant value = settings->value(key);
    // Qt can hand back a list for an entry in a settings file that holds unquoted commas.
    if (value.typeId() != QMetaType::QString)
        throw ERegistryException("Invalid data type for '" + ident + "'");
    return FromQString(value.toString());
}

bool TRegIniFile::ValueExists(const std::string& section, const std::string& ident) const {
    return settings->contains(ToQString(section) + "/" + ToQString(ident));
}

void TRegIniFile::WriteString(const std::string& section, const std::string& ident,
                              const std::string& value) {
    settings->setValue(ToQString(section) + "/" + ToQString(ident), ToQString(value));
    // Writes the change out at once instead of leaving it to Qt's event loop.
    settings->sync();
}
