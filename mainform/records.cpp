#include "mainform/records.h"

#include "platform/sysutils.h"

bool NameLineMatches(const std::string& line, const std::string& name) {
    return !line.empty() && line.size() <= LineLimit && line.back() == '\n' &&
           Trim(line) == Trim(name);
}

bool FindRecord(TextFile& file, const std::string& header, const std::string& name, size_t limit) {
    std::string line;
    while (file.ReadLine(line, limit)) {
        if (line != header)
            continue;
        if (!file.ReadLine(line, limit))
            return false;
        if (NameLineMatches(line, name))
            return true;
    }
    return false;
}

bool ReadRecord(TextFile& file, Record& record, bool& complete) {
    record = Record{};
    if (!file.ReadLine(record.header, LineLimit))
        return false;
    complete = file.ReadLine(record.name, LineLimit) && file.ReadLine(record.mgPerKg, LineLimit) &&
               file.ReadLine(record.mgPerMl, LineLimit);
    return true;
}
