#pragma once
// A release package growing in memory as it downloads, digested on a second thread while it grows.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "update/format/minisign.hpp"

namespace kavora::update {

// Holds the bytes appended to it, in order. With a digester, every byte is also added to it, in order, on a
// thread of the buffer's own, so that digesting a large package overlaps its transfer instead of following it
// (when no thread can be started, each piece is digested as it is appended).
class PackageBuffer {
public:
    // `digester` (may be null) must outlive the buffer.
    explicit PackageBuffer(PackageDigester* digester = nullptr);
    // Stops the digesting thread without waiting for it to catch up: the digester is then incomplete.
    ~PackageBuffer();
    PackageBuffer(const PackageBuffer&) = delete;
    PackageBuffer& operator=(const PackageBuffer&) = delete;

    // Appends `piece`. Throws std::bad_alloc when the package no longer fits in memory.
    void append(std::span<const char> piece);

    // Waits until the digester has every byte and returns the bytes. Call it once; nothing may be appended after.
    std::vector<std::uint8_t> finish();

private:
    void grow(std::size_t needed);
    void digestAsTheyCome();

    std::vector<std::uint8_t> bytes_;
    PackageDigester* digester_;
    // Shared with the digesting thread. It reads bytes [digested_, published_) from base_ outside the lock while
    // reading_ is set; the appender writes only past published_ and moves the bytes only while reading_ is clear.
    std::mutex mutex_;
    std::condition_variable changed_;
    const std::uint8_t* base_ = nullptr;
    std::size_t published_ = 0;
    std::size_t digested_ = 0;
    bool reading_ = false;
    bool growing_ = false;  // the appender waits to move the bytes to a larger block
    bool idle_ = false;     // the digesting thread waits for bytes
    enum class Ending { No, AfterTheLastByte, Now } ending_ = Ending::No;
    std::thread worker_;
};

}  // namespace kavora::update
