// Value conversions under both number formats (and one whose separators take
// several bytes): reading numbers, the text forms and the fixed three-decimal
// form of the price factor box, and the conversions with defaults.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "db/values.h"
#include "fuzz_support.h"
#include "platform/errors.h"
#include "platform/number_format.h"
#include "platform/value_convert.h"

namespace {

using prb::Value;
using prb::fuzz::require;
namespace conv = prb::conv;

void convertAll(const std::string& text) {
    const Value v(text);
    const auto number = conv::parseNumber(text);
    require(conv::isNumeric(v) == number.has_value(), "isNumeric agrees with parseNumber", text);
    if (number) {
        require(std::isfinite(*number), "a number read is finite", text);
        // The text form reads back to the same number within its 15 digits.
        const auto back = conv::parseNumber(conv::toText(Value(*number)));
        require(back && std::fabs(*back - *number) <= std::fabs(*number) * 1e-14, "text form reads back", text);
        // The box's form reads back within half a thousandth.
        const std::string boxed = conv::formatFixed3Grouped(*number);
        const auto boxedBack = conv::parseNumber(boxed);
        require(boxedBack.has_value(), "the box's form reads back", boxed);
        require(std::fabs(*boxedBack - *number) <= 0.0005 + std::fabs(*number) * 1e-14, "the box's form is close",
                boxed);
    }
    for (auto convert : {+[](const Value& x) { (void)conv::toDouble(x); }, +[](const Value& x) { (void)conv::toInt16(x); },
                         +[](const Value& x) { (void)conv::toInt32(x); }, +[](const Value& x) { (void)conv::toBool(x); }}) {
        try {
            convert(v);
        } catch (const prb::RuntimeError& e) {
            require(e.number() == prb::errnum::Overflow || e.number() == prb::errnum::TypeMismatch,
                    "only Overflow or Type mismatch", e.description());
        }
    }
    (void)prb::FunUTekst(v, "d", false, true);
    try {
        (void)prb::FunUBroj(v, 7, true);
        (void)prb::FunUBroj(v, 7, false);
    } catch (const prb::RuntimeError& e) {
        require(e.number() == prb::errnum::Overflow, "FunUBroj raises only Overflow", e.description());
    }
    (void)prb::FunUBool(v, true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    {
        prb::ScopedNumberFormat comma(',', '.');
        convertAll(text);
    }
    {
        prb::ScopedNumberFormat point('.', ',');
        convertAll(text);
    }
    {
        prb::ScopedNumberFormat french(prb::NumberFormat{",", "\u202F"});
        convertAll(text);
    }
    // Doubles from the raw bytes, NaN and infinities included, in the box's form.
    if (size >= sizeof(double)) {
        double d;
        __builtin_memcpy(&d, data, sizeof d);
        (void)conv::formatFixed3Grouped(d);
        if (std::isfinite(d)) (void)conv::toText(Value(d));
    }
    return 0;
}
