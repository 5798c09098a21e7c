#pragma once
// Owners for the handles of C libraries: one release function per type, called exactly once.

#include <concepts>
#include <memory>
#include <type_traits>
#include <utility>

namespace kavora::support {

// The deleter of a std::unique_ptr that hands the pointer to a C library's release function. unique_ptr never
// calls it with null, so release functions that reject null are safe too.
template <auto Release>
struct Releaser {
    template <class T>
    void operator()(T* object) const noexcept {
        Release(object);
    }
};

// A pointer owned through `Release`, for example UniquePtr<CURL, curl_easy_cleanup>.
template <class T, auto Release>
using UniquePtr = std::unique_ptr<T, Releaser<Release>>;

// A move-only owner for a handle that is not a pointer, or whose "none" value is not null (a file descriptor,
// a Windows file HANDLE or SOCKET). `Invalid` is that value, or a function without arguments returning it where
// the value cannot be a template argument (INVALID_HANDLE_VALUE).
template <class T, auto Release, auto Invalid>
class UniqueHandle {
public:
    static T invalid() {
        if constexpr (std::is_invocable_v<decltype(Invalid)>)
            return Invalid();
        else
            return static_cast<T>(Invalid);
    }

    UniqueHandle() = default;
    explicit UniqueHandle(T handle) : handle_(handle) {}
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    ~UniqueHandle() { reset(); }

    T get() const { return handle_; }
    bool valid() const { return handle_ != invalid(); }
    explicit operator bool() const { return valid(); }

    // Gives up ownership without releasing.
    [[nodiscard]] T release() { return std::exchange(handle_, invalid()); }
    // Releases the current handle, if any, and owns `handle` instead.
    void reset(T handle = invalid()) {
        const T old = std::exchange(handle_, handle);
        if (old != invalid()) Release(old);
    }
    // Releases the handle now and returns what the release function returned, for handles whose release can
    // fail in a way worth reporting (close(2) reports a delayed write error). Requires a valid handle.
    decltype(auto) close() { return Release(release()); }

private:
    T handle_ = invalid();
};

}  // namespace kavora::support
