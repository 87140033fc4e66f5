/*
 * Checks what a linked binary depends on by parsing its ELF bytes directly. readDynamicOfFile
 * loads the whole file, picks the 32- or 64-bit layout from the identification bytes and calls
 * readDynamic, which goes from the header through the program headers to the dynamic section and
 * returns the NEEDED names. Callers must test valid before they use the names, since a failed
 * parse can leave the list empty too. The tests apply one allow-list both to the engine and to the
 * test program itself, and compare the engine's class and machine with the target the tests were
 * compiled for.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <elf.h>

namespace {

struct DynamicInfo {
    bool valid = false;
    std::string error;
    bool hasInterpreter = false;
    std::vector<std::string> needed;
};

// The subtraction comes second so that it cannot wrap. With a 100-byte file and a 16-byte T,
// offset 84 is accepted and 85 refused.
template <typename T> bool readAt(const std::vector<char>& file, std::uint64_t offset, T* into)
{
    if (offset > file.size() || file.size() - offset < sizeof(T)) {
        return false;
    }
    // Copied rather than cast, because an offset in the file need not be aligned for T.
    memcpy(into, file.data() + offset, sizeof(T));
    return true;
}

// Reads the NEEDED entries of the dynamic section of an ELF file of either width.
template <typename Ehdr, typename Phdr, typename Dyn> DynamicInfo readDynamic(const std::vector<char>& file)
{
    DynamicInfo info;
    Ehdr header;
    if (!readAt(file, 0, &header)) {
        info.error = "short header";
        return info;
    }
    std::vector<Phdr> segments;
    for (unsigned i = 0; i < header.e_phnum; ++i) {
        Phdr segment;
        // The step is the entry size the header states, not sizeof(Phdr), and is widened to 64
        // bits before the multiplication.
        if (!readAt(file, header.e_phoff + std::uint64_t(i) * header.e_phentsize, &segment)) {
            info.error = "bad program header";
            return info;
        }
        segments.push_back(segment);
    }
    // The string table is given as a virtual address, but the file is indexed by offset. A segment
    // with p_vaddr 0x2000 and p_offset 0x1000 maps address 0x2010 to offset 0x1010. The limit is
    // p_filesz, as memory beyond it has no bytes in the file.
    auto fileOffsetOf = [&segments](std::uint64_t address, std::uint64_t* offset) {
        for (const Phdr& s : segments) {
            if (s.p_type == PT_LOAD && address >= s.p_vaddr && address < s.p_vaddr + s.p_filesz) {
                *offset = address - s.p_vaddr + s.p_offset;
                return true;
            }
        }
        return false;
    };
    // Points into segments, so that vector must not grow from here on.
    const Phdr* dynamic = nullptr;
    for (const Phdr& s : segments) {
        if (s.p_type == PT_DYNAMIC) {
            dynamic = &s;
        }
        if (s.p_type == PT_INTERP) {
            info.hasInterpreter = true;
        }
    }
    info.valid = true;
    if (dynamic == nullptr) {
        return info;  // a static program needs nothing
    }
    // NEEDED entries hold offsets into the string table, whose own entry may come later, so names
    // are resolved only after the loop.
    std::vector<std::uint64_t> neededOffsets;
    std::uint64_t stringTable = 0;
    bool haveStringTable = false;
    for (std::uint64_t at = dynamic->p_offset; at + sizeof(Dyn) <= dynamic->p_offset + dynamic->p_filesz;
         at += sizeof(Dyn)) {
        Dyn entry;
        // DT_NULL ends the list even when the segment has room for more entries.
        if (!readAt(file, at, &entry) || entry.d_tag == DT_NULL) {
            break;
        }
        if (entry.d_tag == DT_NEEDED) {
            neededOffsets.push_back(entry.d_un.d_val);
        } else if (entry.d_tag == DT_STRTAB) {
            haveStringTable = fileOffsetOf(entry.d_un.d_ptr, &stringTable);
        }
    }
    if (!haveStringTable && !neededOffsets.empty()) {
        info.valid = false;
        info.error = "no string table";
        return info;
    }
    for (std::uint64_t name : neededOffsets) {
        const std::uint64_t at = stringTable + name;
        if (at >= file.size()) {
            info.valid = false;
            info.error = "name outside the file";
            return info;
        }
        info.needed.emplace_back(file.data() + at, strnlen(file.data() + at, file.size() - at));
    }
    return info;
}

DynamicInfo readDynamicOfFile(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The size test must come first: it keeps memcmp and the EI_CLASS access inside the data. A
    // file that cannot be opened reads as empty and ends here as well.
    if (file.size() < EI_NIDENT || memcmp(file.data(), ELFMAG, SELFMAG) != 0) {
        DynamicInfo info;
        info.error = "not an ELF file";
        return info;
    }
    return file[EI_CLASS] == ELFCLASS64 ? readDynamic<Elf64_Ehdr, Elf64_Phdr, Elf64_Dyn>(file)
                                        : readDynamic<Elf32_Ehdr, Elf32_Phdr, Elf32_Dyn>(file);
}

bool isAllowedLibrary(const std::string& name)
{
    const char* allowed[] = {"libc.so.6", "libm.so.6", "libpthread.so.0"};
    for (const char* a : allowed) {
        if (name == a) {
            return true;
        }
    }
    // The dynamic loader: ld-linux.so.2 (i386), ld-linux-x86-64.so.2.
    return name.rfind("ld-linux", 0) == 0;
}

TEST(Link, EngineNeedsOnlyTheCLibraryMathsAndThreads)
{
#ifdef CORVINA_SANITIZED
    GTEST_SKIP() << "sanitizer builds link their runtime libraries";
#endif
    const DynamicInfo info = readDynamicOfFile(CORVINA_BINARY);
    ASSERT_TRUE(info.valid) << info.error;
    // Without this an empty list would pass the loop below with nothing checked.
    EXPECT_FALSE(info.needed.empty()) << "expected a dynamically linked program";
    for (const std::string& name : info.needed) {
        EXPECT_TRUE(isAllowedLibrary(name)) << CORVINA_BINARY << " needs " << name;
    }
}

// The test program itself links libstdc++ dynamically, which the check must
// both see and refuse.
TEST(Link, CheckSeesAndRefusesOtherLibraries)
{
    const DynamicInfo info = readDynamicOfFile("/proc/self/exe");
    ASSERT_TRUE(info.valid) << info.error;
    bool sawLibc = false, sawRefused = false;
    for (const std::string& name : info.needed) {
        sawLibc = sawLibc || name == "libc.so.6";
        sawRefused = sawRefused || !isAllowedLibrary(name);
    }
    EXPECT_TRUE(sawLibc);
    EXPECT_TRUE(sawRefused);
    EXPECT_FALSE(isAllowedLibrary("libstdc++.so.6"));
    EXPECT_FALSE(isAllowedLibrary("libgcc_s.so.1"));
    EXPECT_FALSE(readDynamicOfFile("/nonexistent/corvina").valid);
}

TEST(Link, EngineIsBuiltForItsTarget)
{
    std::ifstream in(CORVINA_BINARY, std::ios::binary);
    unsigned char ident[EI_NIDENT] = {};
    Elf32_Half machine = 0;
    in.read(reinterpret_cast<char*>(ident), sizeof ident);
    // e_machine is at offset 18 in both widths: 16 identification bytes, then the two-byte e_type.
    in.seekg(18);
    in.read(reinterpret_cast<char*>(&machine), sizeof machine);
    ASSERT_TRUE(in.good());
#if defined(__x86_64__)
    EXPECT_EQ(ident[EI_CLASS], ELFCLASS64);
    EXPECT_EQ(machine, EM_X86_64);
#elif defined(__i386__)
    EXPECT_EQ(ident[EI_CLASS], ELFCLASS32);
    EXPECT_EQ(machine, EM_386);
#endif
}

}  // namespace
