/*
 * Links shader programs from source and keeps their driver binaries in a checksummed file, so that
 * a later launch can skip compiling. LinkProgram first asks the attached cache through Take; on a
 * miss it compiles, links and notes the program in `_built`. Store later fetches the binaries of
 * those programs and Save writes them along with the ones reused. The order is therefore Attach,
 * any number of LinkProgram calls, then Store, all with the same GL context current. A single
 * global pointer names the attached cache, so the last one attached is the one in use.
 */
#include "engine/render/gl_program.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/core/log.h"

namespace engine {

namespace {

// The cache LinkProgram reads from and adds to (ProgramCache::Attach).
ProgramCache* g_cache = nullptr;

// Returns a shader the caller must delete, or 0 with the driver's log in `error`, cut to what the
// buffer holds; the failed shader is already deleted then.
GLuint Compile(GLenum kind, const char* source, std::string& error) {
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        error = std::string("a shader does not compile: ") + log;
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// ---- the file ---------------------------------------------------------------------------
// "TOVIPRG1", u32 driver length, the driver, u32 count, then per program u64 key, u32 format,
// u32 length and the binary; last the FNV-1a hash of everything before it. Numbers are in
// the machine's own order: the file never leaves the machine whose driver made it.

constexpr char MAGIC[8] = {'T', 'O', 'V', 'I', 'P', 'R', 'G', '1'};
// Far above what a few programs take: a bigger file is not ours.
constexpr size_t MAX_FILE_BYTES = 64u << 20;

// Passing an earlier result as `hash` continues it: hashing A and then B this way equals hashing A
// and B joined, which is how KeyOf covers several pieces.
uint64_t Fnv1a(const uint8_t* data, size_t size, uint64_t hash = 14695981039346656037ull) {
    for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 1099511628211ull;
    return hash;
}

// Copies the value's bytes as they lie in memory, so the width written is the width of T. Callers
// cast sizes to uint32_t because Load reads them back at exactly that width.
template <typename T>
void Append(std::vector<uint8_t>& out, T value) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
    out.insert(out.end(), bytes, bytes + sizeof value);
}

// A bounds-checked cursor over the file's bytes up to `end`, which Load sets to exclude the
// checksum. It refers to the vector without copying it, so the vector must outlive it. A failed
// read leaves the position where it was.
class Reader {
public:
    Reader(const std::vector<uint8_t>& bytes, size_t end) : _bytes(bytes), _end(end) {}
    template <typename T>
    bool Read(T& value) {
        // `_at` never passes `_end`, so the subtraction cannot wrap, whereas adding a huge length
        // from a file to `_at` might.
        if (_end - _at < sizeof value) return false;
        std::memcpy(&value, _bytes.data() + _at, sizeof value);
        _at += sizeof value;
        return true;
    }
    // Hands out a pointer into the vector, valid only as long as the vector is unchanged.
    bool Read(size_t size, const uint8_t*& start) {
        if (_end - _at < size) return false;
        start = _bytes.data() + _at;
        _at += size;
        return true;
    }
    bool AtEnd() const { return _at == _end; }

private:
    const std::vector<uint8_t>& _bytes;
    size_t _end;
    size_t _at = 0;
};

}  // namespace

GLuint LinkProgram(const char* vertexSource, const char* fragmentSource, std::string& error) {
    ProgramCache* cache = g_cache;
    const uint64_t key = cache ? ProgramCache::KeyOf(vertexSource, fragmentSource) : 0;
    // A stored program skips compiling altogether; a 0 from Take means a miss or a refusal and
    // falls through to the sources.
    if (cache)
        if (GLuint stored = cache->Take(key)) return stored;
    GLuint v = Compile(GL_VERTEX_SHADER, vertexSource, error);
    if (!v) return 0;
    GLuint f = Compile(GL_FRAGMENT_SHADER, fragmentSource, error);
    if (!f) {
        glDeleteShader(v);
        return 0;
    }
    GLuint program = glCreateProgram();
    // The hint takes effect at link time, so it must be set before glLinkProgram.
    if (cache) glProgramParameteri(program, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
    glAttachShader(program, v);
    glAttachShader(program, f);
    glLinkProgram(program);
    // Attached shaders are only marked for deletion here; GL frees them together with the program.
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetProgramInfoLog(program, sizeof log, nullptr, log);
        error = std::string("a shader program does not link: ") + log;
        glDeleteProgram(program);
        return 0;
    }
    // Its binary is taken later (Store), off the way to the first frame.
    if (cache) cache->_built.emplace_back(key, program);
    // The caller owns the program. `_built` holds just its name, which is why Store checks that it
    // still exists.
    return program;
}

ProgramCache::ProgramCache(std::string path) : _path(std::move(path)) {}

ProgramCache::~ProgramCache() { Detach(); }

// The zero byte between the sources marks where one ends: without it, "ab" with "c" would get the
// same key as "a" with "bc".
uint64_t ProgramCache::KeyOf(const char* vertexSource, const char* fragmentSource) {
    const uint8_t separator = 0;
    uint64_t hash = Fnv1a(reinterpret_cast<const uint8_t*>(vertexSource), std::strlen(vertexSource));
    hash = Fnv1a(&separator, 1, hash);
    return Fnv1a(reinterpret_cast<const uint8_t*>(fragmentSource), std::strlen(fragmentSource), hash);
}

// Either early return leaves `_attached` false and the global pointer unset, so LinkProgram works
// from the sources and Store does nothing.
void ProgramCache::Attach() {
    if (epoxy_gl_version() < 41 && !epoxy_has_gl_extension("GL_ARB_get_program_binary")) return;
    GLint count = 0;
    glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &count);
    if (count <= 0) return;
    _formats.resize(static_cast<size_t>(count));
    glGetIntegerv(GL_PROGRAM_BINARY_FORMATS, reinterpret_cast<GLint*>(_formats.data()));
    auto text = [](GLenum name) {
        const auto* value = reinterpret_cast<const char*>(glGetString(name));
        return std::string(value ? value : "");
    };
    // The three strings together identify the driver, so an update that alters only the version
    // already makes the old file unusable.
    Load(text(GL_VENDOR) + "\n" + text(GL_RENDERER) + "\n" + text(GL_VERSION));
    _attached = true;
    g_cache = this;
}

void ProgramCache::Detach() {
    // Another cache may have attached since, and its registration must survive. `_attached` stays
    // set, so Store still works after a Detach.
    if (g_cache == this) g_cache = nullptr;
}

// Checks run from cheap to detailed: size, magic, checksum, driver, then the programs. `_read` is
// filled only by the last step, and any failure there empties it again, so it holds either the
// whole file or nothing.
void ProgramCache::Load(const std::string& driver) {
    _driver = driver;
    _read.clear();
    std::error_code ec;
    if (!std::filesystem::exists(_path, ec)) return;  // a first launch
    const auto size = std::filesystem::file_size(_path, ec);
    if (ec) {
        _notice = "Shader cache: cannot read '" + _path + "' (" + ec.message() + "); the programs are compiled afresh";
        return;
    }
    auto damaged = [&](const char* what) {
        _read.clear();
        _noticeIsError = true;
        _notice = "Shader cache: '" + _path + "' is damaged (" + what + "); the programs are compiled afresh";
    };
    // Tested before the file is read, as the whole of it goes into memory.
    if (size > MAX_FILE_BYTES) return damaged("too big");
    std::ifstream in(_path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.is_open() || in.bad()) {
        _notice = "Shader cache: cannot read '" + _path + "'; the programs are compiled afresh";
        return;
    }
    uint64_t checksum = 0;
    if (bytes.size() < sizeof MAGIC + sizeof checksum) return damaged("cut short");
    // The checksum is the last 8 bytes. A file with a 20-character driver name and no programs has
    // a body of 8 + 4 + 20 + 4 = 36 bytes and is 44 long.
    const size_t body = bytes.size() - sizeof checksum;
    std::memcpy(&checksum, bytes.data() + body, sizeof checksum);
    if (std::memcmp(bytes.data(), MAGIC, sizeof MAGIC) != 0) return damaged("not a program cache");
    if (Fnv1a(bytes.data(), body) != checksum) return damaged("its checksum does not match");
    Reader reader(bytes, body);
    const uint8_t* text = nullptr;
    uint32_t length = 0, count = 0;
    // Steps over the magic, already compared above; the length check guarantees that it is there.
    reader.Read(sizeof MAGIC, text);
    if (!reader.Read(length) || !reader.Read(length, text)) return damaged("cut short");
    if (std::string(reinterpret_cast<const char*>(text), length) != driver) {
        _notice = "Shader cache: '" + _path + "' was made by another driver; the programs are compiled afresh";
        return;
    }
    if (!reader.Read(count)) return damaged("cut short");
    for (uint32_t i = 0; i < count; ++i) {
        uint64_t key = 0;
        Program program;
        if (!reader.Read(key) || !reader.Read(program.format) || !reader.Read(length) || !reader.Read(length, text))
            return damaged("cut short");
        // Copied, because `text` points into `bytes`, which ends with this call.
        program.binary.assign(text, text + length);
        _read[key] = std::move(program);
    }
    if (!reader.AtEnd()) return damaged("bytes after its programs");
}

// Moves a program from `_read` to `_kept` the first time it is asked for, so programs no launch
// step wants drop out at the next write. This does not set `_changed`: reuse alone never rewrites
// the file. The pointer holds until that entry is replaced or erased, as map entries do not move.
const ProgramCache::Program* ProgramCache::Find(uint64_t key) {
    if (auto kept = _kept.find(key); kept != _kept.end()) return &kept->second;
    auto read = _read.find(key);
    if (read == _read.end()) return nullptr;
    auto [at, added] = _kept.insert_or_assign(key, std::move(read->second));
    _read.erase(read);
    return &at->second;
}

// Also drops a copy still waiting in `_read`; otherwise the same key could sit in both maps.
void ProgramCache::Put(uint64_t key, Program program) {
    _read.erase(key);
    _kept.insert_or_assign(key, std::move(program));
    _changed = true;
}

void ProgramCache::Refuse(const std::string& why) {
    // The first notice wins, so a message from Load is not overwritten by its consequences.
    if (_notice.empty()) _notice = "Shader cache: " + why + "; the programs are compiled afresh";
    _read.clear();  // made for another build of the driver, most likely: the rest would fail too
}

GLuint ProgramCache::Take(uint64_t key) {
    const Program* stored = Find(key);
    if (!stored) return 0;
    // Asking first avoids handing glProgramBinary a format the driver does not list, which would
    // raise a GL error.
    const bool known = std::find(_formats.begin(), _formats.end(), stored->format) != _formats.end();
    GLuint program = 0;
    if (known) {
        program = glCreateProgram();
        glProgramBinary(program, stored->format, stored->binary.data(), static_cast<GLsizei>(stored->binary.size()));
        GLint ok = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &ok);
        // A refused binary may raise an error too; the renderer checks for errors after its set-up.
        const bool raised = glGetError() != GL_NO_ERROR;
        if (ok && !raised) return program;
        glDeleteProgram(program);
    }
    // `stored` points into `_kept` and dangles after this line; `known` was taken beforehand for
    // the message below.
    _kept.erase(key);  // it is built afresh, and kept as built
    Refuse(known ? "the driver refused a stored program" : "the driver does not take the stored programs' format");
    return 0;
}

// Writes `_kept` alone: whatever still waits in `_read` is left behind. With nothing put since the
// last write it succeeds without touching the disk.
bool ProgramCache::Save(std::string* error) {
    if (!_changed) return true;
    std::vector<uint8_t> bytes(MAGIC, MAGIC + sizeof MAGIC);
    Append(bytes, static_cast<uint32_t>(_driver.size()));
    bytes.insert(bytes.end(), _driver.begin(), _driver.end());
    Append(bytes, static_cast<uint32_t>(_kept.size()));
    for (const auto& [key, program] : _kept) {
        Append(bytes, key);
        Append(bytes, program.format);
        Append(bytes, static_cast<uint32_t>(program.binary.size()));
        bytes.insert(bytes.end(), program.binary.begin(), program.binary.end());
    }
    // The hash is computed before Append grows the vector, so it covers everything but itself,
    // matching `body` in Load.
    Append(bytes, Fnv1a(bytes.data(), bytes.size()));
    const std::string temporary = _path + ".new";
    bool written = false;
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (out) {
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            // Closing flushes the stream, so only a check after it catches a write that fails
            // late, such as on a full disk.
            out.close();
            written = !out.fail();
        }
    }
    std::error_code ec;
    if (written) std::filesystem::rename(temporary, _path, ec);
    if (!written || ec) {
        // The message is built before the clean-up, which reuses `ec` and would overwrite the
        // reason.
        if (error) *error = "cannot write '" + _path + "': " + (ec ? ec.message() : std::string(std::strerror(errno)));
        std::filesystem::remove(temporary, ec);
        return false;
    }
    // Reached only after a successful rename, so after a failure another Save tries again.
    _changed = false;
    return true;
}

bool ProgramCache::Store(std::string* error) {
    if (!_attached || _stored) return true;
    _stored = true;
    for (const auto& [key, program] : _built) {
        if (!glIsProgram(program)) continue;  // deleted since: asking would raise a GL error
        GLint length = 0;
        glGetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &length);
        // A length of 0 means the driver has no binary for this program; it is skipped and will be
        // compiled next time.
        if (length <= 0) continue;
        Program taken;
        taken.binary.resize(static_cast<size_t>(length));
        GLsizei got = 0;
        GLenum format = 0;
        glGetProgramBinary(program, length, &got, &format, taken.binary.data());
        if (got <= 0) continue;
        // The driver reports how much it really wrote, and the vector's size is what Save records
        // and Take later passes back, so it must match.
        taken.binary.resize(static_cast<size_t>(got));
        taken.format = format;
        Put(key, std::move(taken));
    }
    _built.clear();
    // Said now, not at Attach: the log file opens after the window.
    if (!_notice.empty()) Log::Write(_noticeIsError ? LogLevel::Error : LogLevel::Plain, _notice);
    // If every program came from the file, nothing was put and this writes nothing.
    return Save(error);
}

}  // namespace engine
