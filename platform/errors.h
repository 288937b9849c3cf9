// Small helpers for handling errors: the text of an exception, and running an operation whose
// failure does not matter (idling a client, flushing a parser on the way out).
#pragma once
#include <exception>
#include <string>

namespace plat {

// what() of a standard exception, "Unknown error" for anything else.
inline std::string ExceptionText(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        return ex.what();
    } catch (...) {
        return "Unknown error";
    }
}

template <class F>
void Quietly(F&& f) noexcept {
    try {
        f();
    } catch (...) {
    }
}

}  // namespace plat
