// Building a GL program from a vertex and a fragment shader's source (a GL context current),
// and the file that keeps linked programs between launches.
#pragma once

#include <epoxy/gl.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace engine {

// The linked program, or 0 with why in `error` (the driver's log included). While a
// ProgramCache is attached, a program it holds for these two sources is loaded from it
// instead, and one built afresh is added to it.
GLuint LinkProgram(const char* vertexSource, const char* fragmentSource, std::string& error);

// Linked programs as the driver hands them out (GL_ARB_get_program_binary), kept in one file
// in the data folder: a later launch loads them instead of compiling, which also spares the
// driver's shader compiler its start (about 10 ms with Mesa). The file names the driver that
// made it (vendor, renderer, version) and each program the hash of its two sources; a
// checksum covers it all. A file that is damaged, cut short or made by another driver, or a
// program the driver refuses, is said once in the log and ignored: the programs are
// compiled from their sources and the file is written anew.
class ProgramCache {
public:
    static constexpr const char* FILE_NAME = "programs.cache";

    struct Program {
        uint32_t format = 0;
        std::vector<uint8_t> binary;
    };

    explicit ProgramCache(std::string path);
    ~ProgramCache();
    ProgramCache(const ProgramCache&) = delete;
    ProgramCache& operator=(const ProgramCache&) = delete;

    // With the context current: reads the file for this context's driver and becomes the
    // cache LinkProgram uses, until Detach or destruction. A driver that hands out no
    // programs (Mesa with its own shader cache turned off) leaves it unused.
    void Attach();
    void Detach();
    // With the same context current: takes the programs built since Attach from the driver,
    // writes the file when it changed, and logs what the cache met on the way (once).
    // Later calls do nothing. False with why when the file cannot be written.
    bool Store(std::string* error);

    // The file alone, without GL. Load keeps the file's programs when it was made by
    // `driver`; Find hands one out (it is written again with the file); Put adds one; Save
    // writes those found or put, when anything was put, through a new file renamed over
    // the old, so a write cut short leaves the old file whole. Notice is what the cache met
    // (empty: nothing to say).
    void Load(const std::string& driver);
    const Program* Find(uint64_t key);
    void Put(uint64_t key, Program program);
    bool Changed() const { return _changed; }
    bool Save(std::string* error);
    const std::string& Notice() const { return _notice; }
    static uint64_t KeyOf(const char* vertexSource, const char* fragmentSource);

private:
    friend GLuint LinkProgram(const char*, const char*, std::string&);
    // The stored program for `key` as a linked GL program; 0 when there is none or the driver
    // refuses it (then everything read is dropped, as made for another driver).
    GLuint Take(uint64_t key);
    void Refuse(const std::string& why);

    std::string _path;
    std::string _driver;
    std::map<uint64_t, Program> _read;  // from the file, not yet asked for
    std::map<uint64_t, Program> _kept;  // asked for or built in this launch: the next file
    std::vector<std::pair<uint64_t, GLuint>> _built;  // linked afresh, binary not yet taken
    std::vector<GLenum> _formats;  // the formats the driver takes
    std::string _notice;
    bool _noticeIsError = false;  // a damaged file; another driver's is routine
    bool _changed = false;
    bool _attached = false;
    bool _stored = false;
};

}  // namespace engine
