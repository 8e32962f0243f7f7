// Run-time errors carry a number and a description, as the provider and the
// conversions report them; handlers log the number and show the description.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/language.h"
#include "platform/text.h"

namespace prb {

namespace errnum {
constexpr std::int32_t Overflow = 6;
constexpr std::int32_t SubscriptOutOfRange = 9;
constexpr std::int32_t TypeMismatch = 13;
constexpr std::int32_t InvalidUseOfNull = 94;
constexpr std::int32_t FileNotFound = 53;
constexpr std::int32_t PathFileAccess = 75;
constexpr std::int32_t PathNotFound = 76;
constexpr std::int32_t InvalidProcedureCall = 5;
// Provider errors (HRESULTs as signed 32-bit numbers).
constexpr std::int32_t ProviderGeneric = static_cast<std::int32_t>(0x80004005u);
constexpr std::int32_t SyntaxOrAccess = static_cast<std::int32_t>(0x80040E14u);
constexpr std::int32_t AuthenticationFailed = static_cast<std::int32_t>(0x80040E4Du);
constexpr std::int32_t NoSuchTable = static_cast<std::int32_t>(0x80040E37u);
constexpr std::int32_t ColumnNotFound = static_cast<std::int32_t>(0x800A0CC1u);
constexpr std::int32_t ErrorsOccurred = static_cast<std::int32_t>(0x80040E21u);
constexpr std::int32_t IntegrityViolation = static_cast<std::int32_t>(0x80040E2Fu);
constexpr std::int32_t ReadOnly = static_cast<std::int32_t>(0x80040E09u);
constexpr std::int32_t ObjectClosed = static_cast<std::int32_t>(0x800A0E78u);
constexpr std::int32_t BofOrEof = static_cast<std::int32_t>(0x800A0BCDu);
}  // namespace errnum

class RuntimeError : public std::runtime_error {
public:
    RuntimeError(std::int32_t number, std::string description)
        : std::runtime_error(description), number_(number), description_(std::move(description)) {}
    std::int32_t number() const { return number_; }
    const std::string& description() const { return description_; }

private:
    std::int32_t number_;
    std::string description_;
};

[[noreturn]] inline void raise(std::int32_t number, std::string description) {
    throw RuntimeError(number, std::move(description));
}
[[noreturn]] inline void raiseOverflow() { raise(errnum::Overflow, "Overflow"); }
[[noreturn]] inline void raiseTypeMismatch() { raise(errnum::TypeMismatch, "Type mismatch"); }
[[noreturn]] inline void raiseInvalidUseOfNull() { raise(errnum::InvalidUseOfNull, "Invalid use of Null"); }

// The description of whatever stopped an operation: a RuntimeError's own,
// else what() says.
inline std::string describe(const std::exception& e) {
    if (const auto* rt = dynamic_cast<const RuntimeError*>(&e)) return rt->description();
    return e.what();
}

// The text of a failure box: "Greška u funkciji 'where'." ("Error in function
// 'where'." in English) and, on the next line, the description.
inline std::string failureMessage(std::string_view where, const std::string& description) {
    return inRunLanguage("Greška u funkciji '", "Error in function '") + std::string(where) + "'." + kCrLf +
           description;
}
inline std::string failureMessage(std::string_view where, const std::exception& e) {
    return failureMessage(where, describe(e));
}

}  // namespace prb
