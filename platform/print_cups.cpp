// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/print_layout.h"

#include "platform/strings.h"

#include <QPrinter>

#ifdef PELLARIN_HAVE_CUPS
#include <cups/cups.h>
#endif

#include <string>

#ifdef PELLARIN_HAVE_CUPS
namespace {

std::string Text(ipp_t* response, const char* name) {
    ipp_attribute_t* attribute = ippFindAttribute(response, name, IPP_TAG_ZERO);
    std::string text;
    for (int i = 0; attribute && i < ippGetCount(attribute); ++i) {
        const char* value = ippGetString(attribute, i, nullptr);
        if (value && *value && std::string(value) != "none")
            text += (text.empty() ? "" : ", ") + std::string(value);
    }
    return text;
}

// The queue's state as CUPS tells it: its state, its own message and the reasons for it.
struct QueueState {
    int state = 0;
    std::string message;
    std::string reasons;
};

QueueState AskState(const std::string& queue) {
    QueueState result;
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof(uri), "ipp", nullptr, "localhost", 0,
                     "/printers/%s", queue.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    static const char* const wanted[] = {"printer-state", "printer-state-message",
                                         "printer-state-reasons"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3, nullptr,
                  wanted);
    ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    if (!response)
        return result;
    if (ipp_attribute_t* state = ippFindAttribute(response, "printer-state", IPP_TAG_ENUM))
        result.state = ippGetInteger(state, 0);
    result.message = Text(response, "printer-state-message");
    result.reasons = Text(response, "printer-state-reasons");
    ippDelete(response);
    return result;
}

} // namespace
#endif

// Qt hands a finished job to CUPS and drops its answer, which stays behind as the library's last
// status in this thread: a queue that rejects jobs or a server that fails them is found out there.
QueueWord AskQueue(const QPrinter& printer) {
    QueueWord word;
#ifdef PELLARIN_HAVE_CUPS
    if (printer.outputFormat() != QPrinter::NativeFormat)
        return word;
    const std::string queue = FromQString(printer.printerName());
    const bool refused = cupsLastError() >= IPP_STATUS_ERROR_BAD_REQUEST;
    const std::string error = refused ? cupsLastErrorString() : "";
    if (queue.empty())
        return word;
    const QueueState state = AskState(queue);
    if (refused) {
        word.refusal = error.empty() ? "the print system refused the job" : error;
        while (!word.refusal.empty() && word.refusal.back() == '.')
            word.refusal.pop_back();
        if (!state.message.empty())
            word.refusal += ". The queue says: " + state.message;
        if (!state.reasons.empty())
            word.refusal += " (" + state.reasons + ")";
    }
    word.paused = !refused && state.state == IPP_PSTATE_STOPPED;
#else
    (void)printer;
#endif
    return word;
}
