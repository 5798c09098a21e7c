#include "window_state/state_file.hpp"

#include <array>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>

#include "platform/regular_file.hpp"

namespace kavora::window_state {
namespace {

using Json = nlohmann::json;

enum class Member : std::uint8_t { Width, Height, X, Y, PrevX, PrevY, Maximized, Visible, Decorated, Fullscreen };

constexpr std::array<std::string_view, 10> memberNames = {
    "width", "height", "x", "y", "prev_x", "prev_y", "maximized", "visible", "decorated", "fullscreen",
};
constexpr std::uint16_t allMembers = (1U << memberNames.size()) - 1;

std::optional<Member> memberNamed(std::string_view name) {
    for (std::size_t i = 0; i < memberNames.size(); ++i)
        if (memberNames[i] == name) return static_cast<Member>(i);
    return std::nullopt;
}

// Reads the document as a stream of events. The tree parser would quietly keep the last of two equal member
// names inside a record; here a repeated member makes that record invalid. A repeated label is read as a
// reader that keeps the last duplicate reads it: its last value is its record, and earlier values count only
// as JSON. So a value that is no valid record invalidates the file only when it is its label's last.
class Reader final : public nlohmann::json_sax<Json> {
public:
    std::optional<WindowStateTable> result() && {
        if (!complete_ || !invalidLabels_.empty()) return std::nullopt;
        return std::move(table_);
    }

    bool null() override {
        return scalar([](Member) { return false; });
    }
    bool boolean(bool value) override {
        return scalar([&](Member member) {
            switch (member) {
                case Member::Maximized:
                    record_.maximized = value;
                    return true;
                case Member::Visible:
                    record_.visible = value;
                    return true;
                case Member::Decorated:
                    record_.decorated = value;
                    return true;
                case Member::Fullscreen:
                    record_.fullscreen = value;
                    return true;
                default:
                    return false;
            }
        });
    }
    // The lexer reports non-negative integers here and negative ones below; numbers beyond 64 bits, fractions
    // and exponents arrive as floats.
    bool number_unsigned(number_unsigned_t value) override {
        return integer(value > maxInt64 ? maxInt64 : static_cast<std::int64_t>(value));
    }
    bool number_integer(number_integer_t value) override { return integer(value); }
    bool number_float(number_float_t, const string_t&) override {
        return scalar([](Member) { return false; });
    }
    bool string(string_t&) override {
        return scalar([](Member) { return false; });
    }
    bool binary(binary_t&) override { return false; }

    bool start_object(std::size_t) override {
        if (skipping_ > 0) return ++skipping_, true;
        switch (level_) {
            case Level::Document:
                level_ = Level::Table;
                return true;
            case Level::Table:
                level_ = Level::Record;
                record_ = SavedWindowState{};
                seen_ = 0;
                recordValid_ = true;
                member_.reset();
                return true;
            case Level::Record:
                if (member_) recordValid_ = false;  // a known member holds an object
                return ++skipping_, true;
        }
        return false;
    }
    bool end_object() override {
        if (skipping_ > 0) return endSkipped();
        if (level_ == Level::Record) {
            endLabel(recordValid_ && seen_ == allMembers);
            level_ = Level::Table;
            return true;
        }
        complete_ = true;
        return true;
    }
    bool start_array(std::size_t) override {
        if (skipping_ > 0) return ++skipping_, true;
        if (level_ == Level::Document) return false;
        if (level_ == Level::Record && member_) recordValid_ = false;  // a known member holds an array
        return ++skipping_, true;  // in the table: a label whose value is an array, ended in endSkipped
    }
    bool end_array() override { return endSkipped(); }

    bool key(string_t& name) override {
        if (skipping_ > 0) return true;
        if (level_ == Level::Table) {
            label_ = name;
            // Its place in the table is where it first appears; the record comes with the label's last value
            // (a label without a valid last value makes the whole file absent, placeholder and all).
            if (table_.find(label_) == nullptr) table_.set(label_, SavedWindowState{});
            return true;
        }
        member_ = memberNamed(name);
        if (!member_) return true;
        const auto bit = static_cast<std::uint16_t>(1U << static_cast<unsigned>(*member_));
        if ((seen_ & bit) != 0) recordValid_ = false;
        seen_ = static_cast<std::uint16_t>(seen_ | bit);
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    enum class Level : std::uint8_t { Document, Table, Record };
    static constexpr std::int64_t maxInt64 = std::numeric_limits<std::int64_t>::max();

    // A scalar value. Ignored inside an ignored value and for an unknown member; a known member's value is
    // stored by `assign`, which says whether it fits. At the top the document must be an object; as a label's
    // value a scalar is no record.
    template <class Assign>
    bool scalar(Assign assign) {
        if (skipping_ > 0) return true;
        switch (level_) {
            case Level::Document:
                return false;
            case Level::Table:
                endLabel(false);
                return true;
            case Level::Record:
                if (member_ && !assign(*member_)) recordValid_ = false;
                return true;
        }
        return false;
    }

    bool integer(std::int64_t value) {
        return scalar([&](Member member) {
            const auto fits = [&](auto& field) {
                using Field = std::remove_reference_t<decltype(field)>;
                if (value < std::numeric_limits<Field>::min() || value > std::numeric_limits<Field>::max())
                    return false;
                field = static_cast<Field>(value);
                return true;
            };
            switch (member) {
                case Member::Width:
                    return fits(record_.width);
                case Member::Height:
                    return fits(record_.height);
                case Member::X:
                    return fits(record_.x);
                case Member::Y:
                    return fits(record_.y);
                case Member::PrevX:
                    return fits(record_.prev_x);
                case Member::PrevY:
                    return fits(record_.prev_y);
                default:
                    return false;
            }
        });
    }

    // The end of an array or object inside an ignored value; back in the table it was a label's array.
    bool endSkipped() {
        if (--skipping_ == 0 && level_ == Level::Table) endLabel(false);
        return true;
    }

    // The current label's value is complete; the last value of a label decides.
    void endLabel(bool validRecord) {
        if (validRecord) {
            table_.set(label_, record_);
            invalidLabels_.erase(label_);
        } else {
            invalidLabels_.insert(label_);
        }
    }

    Level level_ = Level::Document;
    int skipping_ = 0;  // nesting depth inside an ignored value
    std::optional<Member> member_;
    std::uint16_t seen_ = 0;
    bool recordValid_ = true;
    std::string label_;
    SavedWindowState record_;
    WindowStateTable table_;
    std::set<std::string, std::less<>> invalidLabels_;  // labels whose last value so far is no valid record
    bool complete_ = false;
};

}  // namespace

std::optional<WindowStateTable> readStateFile(std::string_view bytes) {
    try {
        Reader reader;
        if (!Json::sax_parse(bytes.begin(), bytes.end(), &reader, nlohmann::detail::input_format_t::json, true))
            return std::nullopt;
        return std::move(reader).result();
    } catch (...) {  // the parser's exceptions, or no memory for a huge file: absent all the same
        return std::nullopt;
    }
}

std::optional<WindowStateTable> readStateFileAt(const std::filesystem::path& path) {
    // Read before the window appears: a FIFO, a device or a huge file in its place must not hold start-up.
    const auto bytes = platform::readRegularFile(path, maxStateFileBytes);
    if (!bytes) return std::nullopt;
    return readStateFile(*bytes);
}

std::string writeStateFile(const WindowStateTable& table) {
    nlohmann::ordered_json document = nlohmann::ordered_json::object();
    for (const auto& [label, state] : table) {
        nlohmann::ordered_json& record = document[label];
        record["width"] = state.width;
        record["height"] = state.height;
        record["x"] = state.x;
        record["y"] = state.y;
        record["prev_x"] = state.prev_x;
        record["prev_y"] = state.prev_y;
        record["maximized"] = state.maximized;
        record["visible"] = state.visible;
        record["decorated"] = state.decorated;
        record["fullscreen"] = state.fullscreen;
    }
    // Labels come from the program or from a file that parsed as UTF-8; replacing keeps dump() from throwing.
    return document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace kavora::window_state
