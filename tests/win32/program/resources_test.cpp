// The resources and imports of kavora.exe, read back from the file the way Windows reads them.

#include <windows.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/text_windows.hpp"
#include "program.hpp"

namespace kavora {
namespace {

// kavora.exe mapped as an image, for its headers and resources; nothing of it runs.
class MappedProgram {
public:
    // Mapping as an image resource lays the sections out at their virtual addresses, so an RVA
    // from the headers can be added straight to base(). No imports are resolved and no entry point
    // is called. A failed load leaves module_ null, so a test asserts module() before it uses
    // anything else here.
    MappedProgram()
        : module_(LoadLibraryExW(test::kavoraProgram().c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {}
    ~MappedProgram() {
        if (module_ != nullptr) FreeLibrary(module_);
    }
    // A copy would free the same module a second time.
    MappedProgram(const MappedProgram&) = delete;
    MappedProgram& operator=(const MappedProgram&) = delete;

    HMODULE module() const { return module_; }
    // The image base: the module handle of a data file carries flags in its low bits.
    const unsigned char* base() const {
        // For example, a handle of 0x7FF600000002 gives the base 0x7FF600000000. Images are mapped
        // at 64 KB boundaries, so clearing two low bits loses nothing of the address.
        return reinterpret_cast<const unsigned char*>(reinterpret_cast<std::uintptr_t>(module_) & ~std::uintptr_t{3});
    }
    const IMAGE_NT_HEADERS64& headers() const {
        const auto& dos = *reinterpret_cast<const IMAGE_DOS_HEADER*>(base());
        return *reinterpret_cast<const IMAGE_NT_HEADERS64*>(base() + dos.e_lfanew);
    }
    // FindResourceW takes the name before the type, the reverse of this method's order. A resource
    // that is absent gives an empty view, which then fails the caller's checks of size or content.
    // The view points into the mapping, so it must not outlive this object.
    std::string_view resource(const wchar_t* type, const wchar_t* name) const {
        const HRSRC found = FindResourceW(module_, name, type);
        if (found == nullptr) return {};
        const HGLOBAL loaded = LoadResource(module_, found);
        return {static_cast<const char*>(LockResource(loaded)), SizeofResource(module_, found)};
    }

private:
    HMODULE module_;
};

TEST(ProgramFile, IsA64BitGuiProgramThatNeedsOnlySystemLibraries) {
    MappedProgram program;
    ASSERT_NE(program.module(), nullptr) << "cannot map " << test::kavoraProgram();
    const auto& headers = program.headers();
    EXPECT_EQ(headers.FileHeader.Machine, IMAGE_FILE_MACHINE_AMD64);
    EXPECT_EQ(headers.OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI) << "a console would open beside it";

    std::set<std::string> imports;
    const auto& directory = headers.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    ASSERT_NE(directory.VirtualAddress, 0u);
    // The import directory is walked without a count: a zeroed descriptor ends it. Each Name is an
    // RVA of a null-terminated DLL name.
    for (auto* entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(program.base() + directory.VirtualAddress);
         entry->Name != 0; ++entry) {
        std::string name(reinterpret_cast<const char*>(program.base() + entry->Name));
        // The case of DLL names varies between import tables, so KERNEL32.dll must become
        // kernel32.dll to match the set below.
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        imports.insert(name);
    }
    // Only libraries that every Windows has: no runtime of the compiler to ship beside the program.
    const std::set<std::string> system{"advapi32.dll", "kernel32.dll", "msvcrt.dll", "normaliz.dll", "ole32.dll",
                                       "shell32.dll", "user32.dll", "ws2_32.dll", "comctl32.dll", "crypt32.dll",
                                       "bcrypt.dll", "gdi32.dll", "version.dll", "winmm.dll", "shlwapi.dll",
                                       // the desktop window manager's (the frame's dark mode), in Windows since Vista
                                       "dwmapi.dll"};
    for (const auto& name : imports) EXPECT_TRUE(system.contains(name)) << "imports " << name;
}

TEST(ProgramFile, IconGroup32512HoldsSixPngImages) {
    MappedProgram program;
    ASSERT_NE(program.module(), nullptr);
#pragma pack(push, 2)
    // The entry as stored in the file is 14 bytes: four single bytes, two words, a dword at offset
    // 8 and the id at offset 12. Default packing would round the struct up to 16 bytes, and every
    // entry after the first would be read from the wrong offset.
    struct GroupEntry {
        BYTE width, height, colors, reserved;
        WORD planes, bitCount;
        DWORD bytes;
        WORD id;
    };
#pragma pack(pop)
    const std::string_view group = program.resource(MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */, MAKEINTRESOURCEW(32512));
    ASSERT_GE(group.size(), 6u);
    // The group starts with three words: a reserved one, the type and the number of images.
    WORD header[3];
    std::memcpy(header, group.data(), sizeof header);
    EXPECT_EQ(header[1], 1) << "an icon group";
    ASSERT_EQ(header[2], 6) << "six images";
    // That is 6 + 6 * 14 = 90 bytes, so the copies in the loop stay inside the resource.
    ASSERT_EQ(group.size(), 6 + 6 * sizeof(GroupEntry));
    std::vector<int> sizes;
    for (std::size_t i = 0; i < 6; ++i) {
        GroupEntry entry;
        std::memcpy(&entry, group.data() + 6 + i * sizeof(GroupEntry), sizeof entry);
        // One byte cannot hold 256, so the format stores that size as 0.
        sizes.push_back(entry.width == 0 ? 256 : entry.width);
        EXPECT_EQ(entry.width, entry.height);
        EXPECT_EQ(entry.bitCount, 32);
        // The group holds only descriptions; the pixels are in a separate RT_ICON resource that
        // the entry names by its id.
        const std::string_view image = program.resource(MAKEINTRESOURCEW(3) /* RT_ICON */, MAKEINTRESOURCEW(entry.id));
        EXPECT_EQ(image.size(), entry.bytes);
        EXPECT_TRUE(image.starts_with("\x89PNG\r\n\x1A\n")) << "image " << i << " is not PNG-compressed";
    }
    // ElementsAre also checks the order, so the 32-pixel image must come first in the group.
    EXPECT_THAT(sizes, testing::ElementsAre(32, 16, 24, 48, 64, 256));
}

// Looks only in the string table keyed 040904b0. VerQueryValueW gives the length in characters
// with the terminator included, so "5.7.0" has length 6 and 5 characters are converted. The value
// it finds lies inside the block; the returned string is a copy.
std::string versionText(const std::vector<char>& block, const wchar_t* name) {
    void* value = nullptr;
    UINT length = 0;
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904b0\\") + name;
    if (!VerQueryValueW(block.data(), path.c_str(), &value, &length) || length == 0) return "<missing>";
    return platform::toUtf8(std::wstring_view(static_cast<const wchar_t*>(value), length - 1));
}

TEST(ProgramFile, VersionBlockNamesTheProductAndVersion5700) {
    const std::wstring file = test::kavoraProgram().native();
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), nullptr);
    ASSERT_GT(size, 0u);
    std::vector<char> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(file.c_str(), 0, size, block.data()));
    // This will point into block, so block must stay alive and unresized while it is read.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    // MAKELONG takes the low word first: the major number 5 sits in the high word and the minor 7
    // in the low one, giving 0x00050007.
    EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(7, 5));
    EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(0, 0));
    EXPECT_EQ(fixed->dwProductVersionMS, MAKELONG(7, 5));
    EXPECT_EQ(fixed->dwProductVersionLS, MAKELONG(0, 0));
    EXPECT_EQ(versionText(block, L"FileVersion"), "5.7.0");
    EXPECT_EQ(versionText(block, L"ProductVersion"), "5.7.0");
    EXPECT_EQ(versionText(block, L"FileDescription"), "KAVORA");
    EXPECT_EQ(versionText(block, L"ProductName"), "KAVORA");
    EXPECT_NE(versionText(block, L"CompanyName"), "<missing>");
    EXPECT_NE(versionText(block, L"LegalCopyright"), "<missing>");
}

TEST(ProgramFile, ManifestAsksOnlyForCommonControls6) {
    MappedProgram program;
    ASSERT_NE(program.module(), nullptr);
    const std::string manifest(program.resource(MAKEINTRESOURCEW(24) /* RT_MANIFEST */, MAKEINTRESOURCEW(1)));
    EXPECT_THAT(manifest, testing::HasSubstr("name=\"Microsoft.Windows.Common-Controls\""));
    EXPECT_THAT(manifest, testing::HasSubstr("version=\"6.0.0.0\""));
    EXPECT_THAT(manifest, testing::HasSubstr("processorArchitecture=\"*\""));
    std::size_t dependencies = 0;
    // The search text leaves out the closing bracket so that a tag with attributes counts too. The
    // end tag has a slash after its bracket and is not counted.
    for (std::size_t at = manifest.find("<dependentAssembly"); at != std::string::npos;
         at = manifest.find("<dependentAssembly", at + 1))
        ++dependencies;
    EXPECT_EQ(dependencies, 1u);
    // A trustInfo element is where a manifest would request an execution level.
    EXPECT_EQ(manifest.find("<trustInfo"), std::string::npos);
}

}  // namespace
}  // namespace kavora
