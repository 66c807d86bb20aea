// A stand-in for a SQL Server client library with the bulk-copy entry points,
// for the tests of the bulk-copy library loading. Every call is appended to a
// text log as "name(arguments)"; a call named by kestrava_fake_bcp_fail
// answers failure. Built without bcp_writefmtA when
// KESTRAVA_FAKE_BCP_INCOMPLETE is defined.
#include <cstdint>
#include <string>

namespace {

std::string calls;
std::string failing;

// A std::string cannot be built from a null pointer, so a null argument is logged as the word
// null.
std::string Text(const char* text) {
    return text ? text : "null";
}

// Logs before it decides, so a call told to fail is in the log too. Gives 1 for success and 0 for
// failure; most bulk-copy functions below return that as it is, the two that count rows turn it
// into a count.
int Answer(const char* name, const std::string& arguments) {
    calls += std::string(name) + "(" + arguments + ")\n";
    return failing == name ? 0 : 1;
}

}  // namespace

extern "C" {

// The pointer leads into the log's own buffer. The next logged call or a reset can make it
// invalid, so a caller copies what it wants to keep.
const char* kestrava_fake_bcp_calls() {
    return calls.c_str();
}

// Starts a new log. A null failingCall becomes the text "null", which no function here is called,
// so every later call succeeds.
void kestrava_fake_bcp_reset(const char* failingCall) {
    calls.clear();
    failing = Text(failingCall);
}

std::int32_t bcp_batch(void*) {
    // Failure is -1 here, not 0, because 0 is a possible row count.
    return Answer("bcp_batch", "") ? 7 : -1;
}

int bcp_bind(void*, const unsigned char*, int prefix, std::int32_t length, const unsigned char*,
             int, int type, int column) {
    return Answer("bcp_bind", std::to_string(prefix) + "," + std::to_string(length) + "," +
                                  std::to_string(type) + "," + std::to_string(column));
}

int bcp_colfmt(void*, int, unsigned char, int, std::int32_t, const unsigned char*, int, int) {
    return Answer("bcp_colfmt", "");
}

int bcp_colptr(void*, const unsigned char*, int) {
    return Answer("bcp_colptr", "");
}

int bcp_columns(void*, int) {
    return Answer("bcp_columns", "");
}

int bcp_control(void*, int option, void* value) {
    // Option 10 passes a pointer to text. For the others the pointer's own bits are the value, so
    // 1 cast to a pointer is logged as 1.
    const std::string shown = option == 10 ? Text(static_cast<const char*>(value))
                                           : std::to_string(reinterpret_cast<std::intptr_t>(value));
    return Answer("bcp_control", std::to_string(option) + "," + shown);
}

std::int32_t bcp_done(void*) {
    return Answer("bcp_done", "") ? 250 : -1;
}

int bcp_exec(void*, std::int32_t*) {
    return Answer("bcp_exec", "");
}

int bcp_initA(void*, const char* table, const char* dataFile, const char* errorFile,
              int direction) {
    return Answer("bcp_initA", Text(table) + "," + Text(dataFile) + "," + Text(errorFile) + "," +
                                   std::to_string(direction));
}

int bcp_moretext(void*, std::int32_t, const unsigned char*) {
    return Answer("bcp_moretext", "");
}

int bcp_readfmtA(void*, const char*) {
    return Answer("bcp_readfmtA", "");
}

int bcp_sendrow(void*) {
    return Answer("bcp_sendrow", "");
}

#ifndef KESTRAVA_FAKE_BCP_INCOMPLETE
int bcp_writefmtA(void*, const char*) {
    return Answer("bcp_writefmtA", "");
}
#endif
}
