/*
 * Reads a JSON update manifest in a single pass with two results: the plain JSON tree and the
 * typed UpdateManifest. The parser calls ManifestReader for each token; a value gets a Slot from
 * its position, is interpreted by that slot, and is then stored in the tree. A fault in meaning is
 * kept in error_ and ends only the interpretation, so the tree is still completed, whereas a
 * syntax error ends the parse. finish comes last, makes the checks that need the whole document
 * and joins the two results.
 */
#include "update/format/manifest.hpp"

#include <new>
#include <vector>

#include "update/format/date.hpp"
#include "url/url.hpp"

namespace kavora::update {
namespace {

using json = nlohmann::json;

// What a JSON value means at its place in the document.
enum class Slot {
    Manifest,
    Version,
    Notes,
    PubDate,
    Platforms,
    Url,
    Signature,
    PlatformEntry,
    EntryUrl,
    EntrySignature,
    // Goes into the tree without being interpreted: values of unknown keys, the contents of
    // ignored containers, and whatever follows the first fault.
    Ignore,
};

// What an open JSON container is.
enum class Frame { Manifest, ManifestArray, Platforms, PlatformEntry, Ignored };

// The fields of a manifest written as an array, by index. The table's size is also the number of
// elements such an array must have.
constexpr Slot arraySlots[] = {Slot::Version, Slot::Notes, Slot::PubDate, Slot::Platforms, Slot::Url, Slot::Signature};

const char* expectedFor(Slot slot) {
    switch (slot) {
        case Slot::Manifest:
            return "an update manifest (an object or an array of six elements)";
        case Slot::Version:
        case Slot::EntryUrl:
        case Slot::EntrySignature:
            return "a string";
        case Slot::Notes:
        case Slot::PubDate:
        case Slot::Url:
        case Slot::Signature:
            return "a string or null";
        case Slot::Platforms:
            return "an object or null";
        case Slot::PlatformEntry:
            return "an object";
        case Slot::Ignore:
            break;
    }
    // Reached for Ignore alone, and failType returns before asking for that.
    return "";
}

const char* found(const json& value) {
    switch (value.type()) {
        case json::value_t::null:
            return "null";
        case json::value_t::boolean:
            return "a boolean";
        case json::value_t::string:
            return "a string";
        case json::value_t::array:
            return "an array";
        case json::value_t::object:
            return "an object";
        // The library keeps signed, unsigned and floating-point numbers as separate types; the
        // message does not tell them apart.
        default:
            return "a number";
    }
}

// A SAX handler that builds the document (as nlohmann's own parser would) and interprets it on the way, so
// that every key is seen in document order, keys given twice included.
class ManifestReader {
public:
    // --- nlohmann SAX interface
    bool null() { return scalar(json(nullptr)); }
    bool boolean(bool value) { return scalar(json(value)); }
    bool number_integer(json::number_integer_t value) { return scalar(json(value)); }
    bool number_unsigned(json::number_unsigned_t value) { return scalar(json(value)); }
    bool number_float(json::number_float_t value, const json::string_t&) { return scalar(json(value)); }
    // Strings do not go through scalar, because most slots want their text. Interpretation comes
    // first, since the value is then moved into the tree.
    bool string(json::string_t& value) {
        const Slot slot = slotForValue();
        if (slot != Slot::Ignore) interpretString(slot, value);
        place(json(std::move(value)));
        return true;
    }
    bool binary(json::binary_t& value) { return scalar(json(json::binary_t(std::move(value)))); }
    bool start_object(std::size_t) { return startContainer(true); }
    bool start_array(std::size_t) { return startContainer(false); }
    bool key(json::string_t& name) {
        interpretKey(name);
        // Creates the member, or finds it again when the key is repeated, so that in the tree the
        // last value wins. The pointer holds until the value arrives because the object is a map,
        // whose elements do not move. The name is moved from here, so interpretKey has to run
        // before.
        memberSlot_ = &containers_.back()->get_ref<json::object_t&>()[std::move(name)];
        return true;
    }
    bool end_object() { return endContainer(); }
    bool end_array() { return endContainer(); }
    // Returning false makes the parser stop; finish then reports the stored text.
    bool parse_error(std::size_t, const std::string&, const json::exception& e) {
        syntaxError_ = e.what();
        return false;
    }

    // The outer error means that there is no document at all; the one inside `manifest` means
    // valid JSON that is not a usable manifest. It moves the members out, hence the rvalue
    // qualifier: a reader can be finished once.
    std::expected<ManifestDocument, std::string> finish(bool parsed) && {
        if (!parsed) return std::unexpected(syntaxError_.empty() ? "invalid JSON" : syntaxError_);
        ManifestDocument document{std::move(root_), std::unexpected(std::string())};
        // Concerns an absent version only. One that was given but could not be read has already
        // set error_.
        if (!error_ && !versionRead_) fail("missing field `version`");
        // The date is parsed this late so that a fault found anywhere else in the document is
        // reported in preference to a bad date.
        if (!error_ && pubDateText_) {
            if (auto date = parseDateTime(*pubDateText_))
                manifest_.pubDate = *date;
            else
                fail("invalid value for `pub_date`: " + date.error());
        }
        // Without `platforms`, whether absent or null, the top-level url and signature are both
        // required. An object there lifts that requirement, even an empty one.
        if (!error_ && !manifest_.platforms) {
            if (!manifest_.url)
                fail("the `url` field was not set on the updater response");
            else if (!manifest_.signature)
                fail("the `signature` field was not set on the updater response");
        }
        if (error_)
            document.manifest = std::unexpected(std::move(*error_));
        else
            document.manifest = std::move(manifest_);
        return document;
    }

private:
    struct OpenFrame {
        Frame frame;
        std::size_t elements = 0;                     // of an array
        bool seenUrl = false, seenSignature = false;  // of a platform entry
    };

    void fail(std::string message) {
        // The first fault wins; later calls change nothing.
        if (!error_) error_ = std::move(message);
    }

    void failType(Slot slot, const json& value) {
        std::string subject;
        switch (slot) {
            case Slot::Manifest:
                break;
            case Slot::Version:
                subject = " for `version`";
                break;
            case Slot::Notes:
                subject = " for `notes`";
                break;
            case Slot::PubDate:
                subject = " for `pub_date`";
                break;
            case Slot::Platforms:
                subject = " for `platforms`";
                break;
            case Slot::Url:
                subject = " for `url`";
                break;
            case Slot::Signature:
                subject = " for `signature`";
                break;
            case Slot::PlatformEntry:
                subject = " for platform `" + platformKey_ + "`";
                break;
            case Slot::EntryUrl:
                subject = " for `url` of platform `" + platformKey_ + "`";
                break;
            case Slot::EntrySignature:
                subject = " for `signature` of platform `" + platformKey_ + "`";
                break;
            case Slot::Ignore:
                return;
        }
        // For {"version": 1} this gives "invalid type for `version`: found a number, expected a
        // string".
        fail("invalid type" + subject + ": found " + found(value) + ", expected " + expectedFor(slot));
    }

    // The meaning of the value that starts now.
    Slot slotForValue() {
        // Has to be called exactly once for each value, ignored ones included, because it counts
        // array elements and uses up the slot chosen by the last key.
        if (frames_.empty()) return Slot::Manifest;
        OpenFrame& frame = frames_.back();
        if (frame.frame == Frame::ManifestArray) {
            // Elements past the sixth are counted too, so that endContainer can name the real
            // length.
            const std::size_t index = frame.elements++;
            return error_ || index >= std::size(arraySlots) ? Slot::Ignore : arraySlots[index];
        }
        if (frame.frame == Frame::Ignored) return Slot::Ignore;
        const Slot slot = nextMember_;
        nextMember_ = Slot::Ignore;
        return error_ ? Slot::Ignore : slot;
    }

    void interpretKey(const std::string& name) {
        // An unknown key leaves it like this, so its value, nested or not, goes only into the
        // tree.
        nextMember_ = Slot::Ignore;
        if (error_) return;
        OpenFrame& frame = frames_.back();
        // Marks a field as seen when its key appears, whatever the value turns out to be: "notes":
        // null given twice is still a duplicate.
        const auto once = [this](bool& seen, const char* field, Slot slot) {
            if (seen) return fail(std::string("duplicate field `") + field + "`");
            seen = true;
            nextMember_ = slot;
        };
        switch (frame.frame) {
            case Frame::Manifest:
                // Both spellings share one flag, so a manifest that has "name" and "version" fails
                // with "duplicate field `version`".
                if (name == "version" || name == "name")
                    once(seenVersion_, "version", Slot::Version);
                else if (name == "notes")
                    once(seenNotes_, "notes", Slot::Notes);
                else if (name == "pub_date")
                    once(seenPubDate_, "pub_date", Slot::PubDate);
                else if (name == "platforms")
                    once(seenPlatforms_, "platforms", Slot::Platforms);
                else if (name == "url")
                    once(seenUrl_, "url", Slot::Url);
                else if (name == "signature")
                    once(seenSignature_, "signature", Slot::Signature);
                break;
            case Frame::Platforms:
                // Kept until the entry closes, when endContainer files the entry under it. A
                // platform given twice is no fault: the later entry replaces the earlier one.
                platformKey_ = name;
                nextMember_ = Slot::PlatformEntry;
                break;
            case Frame::PlatformEntry:
                if (name == "url")
                    once(frame.seenUrl, "url", Slot::EntryUrl);
                else if (name == "signature")
                    once(frame.seenSignature, "signature", Slot::EntrySignature);
                break;
            case Frame::ManifestArray:
            case Frame::Ignored:
                break;
        }
    }

    // Returns the parsed URL's href, not the text as it was written. On failure the fault is
    // already recorded and the caller has nothing to add.
    std::optional<std::string> readUrl(const std::string& text) {
        auto parsed = url::parse(text);
        if (!parsed) {
            fail(parsed.error().description);
            return std::nullopt;
        }
        return parsed->href();
    }

    void interpretString(Slot slot, const std::string& text) {
        switch (slot) {
            case Slot::Version: {
                // Drops every leading 'v', so "v1.2.0" and "vv1.2.0" are both read as "1.2.0".
                std::string_view version = text;
                while (version.starts_with('v')) version.remove_prefix(1);
                if (auto parsed = parseVersion(version)) {
                    manifest_.version = std::move(*parsed);
                    versionRead_ = true;
                } else {
                    fail(parsed.error());
                }
                break;
            }
            case Slot::Notes:
                manifest_.notes = text;
                break;
            case Slot::PubDate:
                // Held as text until finish parses it.
                pubDateText_ = text;
                break;
            case Slot::Url:
                manifest_.url = readUrl(text);
                break;
            case Slot::Signature:
                manifest_.signature = text;
                break;
            case Slot::EntryUrl:
                if (auto href = readUrl(text)) entry_.url = std::move(*href);
                break;
            case Slot::EntrySignature:
                entry_.signature = text;
                break;
            // A string where the manifest itself, `platforms` or a platform entry should be.
            default:
                failType(slot, json(text));
                break;
        }
    }

    bool scalar(json&& value) {
        const Slot slot = slotForValue();
        // Null in one of these slots leaves the field unset, as if it were absent. Any other
        // scalar that arrives here is a type fault, since strings are handled elsewhere.
        const bool nullable = slot == Slot::Notes || slot == Slot::PubDate || slot == Slot::Platforms ||
                              slot == Slot::Url || slot == Slot::Signature;
        if (slot != Slot::Ignore && !(value.is_null() && nullable)) failType(slot, value);
        place(std::move(value));
        return true;
    }

    bool startContainer(bool object) {
        // Must precede the push below: the slot follows from the parent, which is still the
        // innermost frame here.
        const Slot slot = slotForValue();
        Frame frame = Frame::Ignored;
        if (slot == Slot::Manifest) {
            frame = object ? Frame::Manifest : Frame::ManifestArray;
        } else if (object && slot == Slot::Platforms) {
            frame = Frame::Platforms;
            // Makes `platforms` present even when the object turns out empty, which finish relies
            // on.
            manifest_.platforms.emplace();
        } else if (object && slot == Slot::PlatformEntry) {
            frame = Frame::PlatformEntry;
            // Clears what the previous platform left behind.
            entry_ = {};
        } else if (slot != Slot::Ignore) {
            // An empty container is enough, because the message names only the type.
            failType(slot, object ? json::object() : json::array());
        }
        frames_.push_back({frame});
        // place runs before the push, while the parent is still on top. The pointer it returns
        // stays valid as long as the container is open: a parent array could move its elements
        // only by growing, and it grows again only after this child has closed.
        containers_.push_back(place(object ? json(json::value_t::object) : json(json::value_t::array)));
        return true;
    }

    bool endContainer() {
        // A copy, because pop_back destroys the original.
        const OpenFrame frame = frames_.back();
        frames_.pop_back();
        containers_.pop_back();
        // Comes after the pops, so that both stacks follow the parser even once a fault has been
        // recorded.
        if (error_) return true;
        if (frame.frame == Frame::PlatformEntry) {
            // The flags tell whether the key was there; a url of the wrong type has already been
            // reported.
            if (!frame.seenUrl)
                fail("missing field `url`");
            else if (!frame.seenSignature)
                fail("missing field `signature`");
            else
                manifest_.platforms->insert_or_assign(platformKey_, std::move(entry_));
        } else if (frame.frame == Frame::ManifestArray && frame.elements != std::size(arraySlots)) {
            // An empty array, for instance, gives "invalid length 0, expected an array of six
            // elements".
            fail("invalid length " + std::to_string(frame.elements) + ", expected an array of six elements");
        }
        return true;
    }

    // Puts a value into the document: the root, the next array element, or the member named by the last key.
    json* place(json&& value) {
        // True for the outermost value alone, since its container stays open until the document
        // ends.
        if (containers_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        json& parent = *containers_.back();
        if (parent.is_array()) {
            auto& elements = parent.get_ref<json::array_t&>();
            elements.push_back(std::move(value));
            return &elements.back();
        }
        *memberSlot_ = std::move(value);
        return memberSlot_;
    }

    // the document
    json root_;
    std::vector<json*> containers_;  // the open containers, innermost last
    // Where the value after the last key goes. A nested object overwrites it, which does no harm:
    // the outer object gets another key before its next value.
    json* memberSlot_ = nullptr;
    std::string syntaxError_;

    // the interpretation
    std::vector<OpenFrame> frames_;  // parallel to containers_
    Slot nextMember_ = Slot::Ignore;
    // Once set, it turns further slots into Ignore.
    std::optional<std::string> error_;
    UpdateManifest manifest_;
    bool versionRead_ = false;
    bool seenVersion_ = false, seenNotes_ = false, seenPubDate_ = false, seenPlatforms_ = false, seenUrl_ = false,
         seenSignature_ = false;
    std::optional<std::string> pubDateText_;
    std::string platformKey_;
    // The platform being read; it enters manifest_ only when its object closes with both fields
    // seen.
    PlatformEntry entry_;
};

}  // namespace

std::expected<ManifestDocument, std::string> readManifest(std::string_view bytes) {
    try {
        ManifestReader reader;
        // By default sax_parse also demands the end of input after the document, so trailing text
        // is a syntax error.
        const bool parsed = json::sax_parse(bytes.begin(), bytes.end(), &reader);
        return std::move(reader).finish(parsed);
    } catch (const std::bad_alloc&) {
        // The whole tree is held in memory, so a large document can exhaust it; the caller gets an
        // error instead of an exception.
        return std::unexpected("the document does not fit in memory");
    }
}

}  // namespace kavora::update
