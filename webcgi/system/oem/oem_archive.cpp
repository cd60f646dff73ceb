/*
 * Unpacks a zip or tar archive in two phases: extract to a staging folder, then move into place.
 * Both entry points pass a small opener to one shared routine, which creates the staging folder
 * inside the target, extracts with the working directory switched there and switches back. Only
 * then is the staged tree compared with the target and moved in by renames; staging is removed on
 * success and failure alike. The working directory belongs to the whole process, so nothing else
 * may depend on relative paths during an unpack.
 */
#include "webcgi/system/oem/oem_archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "webcgi/frontend/answer.h"
#include "webcgi/frontend/cgi_log.h"
#include "webcgi/system/system_maint.h"

// Walks the name one component at a time: "a/../b" yields lengths 1 and then 2 and is refused
// there, while "a..b" is a single component of length 4 and passes.
bool oem_entry_name_ok(const char *name)
{
    if (!name || !name[0] || name[0] == '/')
        return false;
    for (const char *p = name; *p;) {
        size_t n = std::strcspn(p, "/");
        if (n == 2 && p[0] == '.' && p[1] == '.')
            return false;
        p += n;
        if (*p == '/')
            p++;
    }
    return !maint_has_control(name);
}

namespace {

// Removes a staging tree: it holds only what this process unpacked (files and folders).
void remove_tree(const std::string &path)
{
    DIR *d = ::opendir(path.c_str());
    if (d) {
        while (dirent *e = ::readdir(d)) {
            if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, ".."))
                continue;
            std::string child = path + "/" + e->d_name;
            // lstat does not follow links, so a link would be unlinked itself instead of having
            // its destination emptied.
            struct stat st;
            if (::lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                remove_tree(child);
            else
                ::unlink(child.c_str());
        }
        ::closedir(d);
    }
    ::rmdir(path.c_str());
}

// Checks before any move: a staged folder may only meet a folder (merged), a staged file
// only a regular file or nothing (replaced). A link or another kind in the target refuses.
bool merge_fits(const std::string &from, const std::string &to)
{
    DIR *d = ::opendir(from.c_str());
    if (!d)
        return false;
    bool ok = true;
    while (dirent *e = ok ? ::readdir(d) : nullptr) {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, ".."))
            continue;
        std::string a = from + "/" + e->d_name, b = to + "/" + e->d_name;
        struct stat sa, sb;
        if (::lstat(a.c_str(), &sa) != 0) {
            ok = false;
        } else if (::lstat(b.c_str(), &sb) != 0) {
            // Only a name that does not exist counts as free; any other lstat error refuses the
            // merge. A missing folder needs no descent, since its whole subtree will move with it.
            ok = errno == ENOENT;
        } else if (S_ISDIR(sa.st_mode)) {
            ok = S_ISDIR(sb.st_mode) && merge_fits(a, b);
        } else {
            ok = S_ISREG(sb.st_mode);
        }
    }
    ::closedir(d);
    return ok;
}

// Moves the staged entries into place (as "unzip -o": same names replaced, folders merged).
int merge_into(const std::string &from, const std::string &to)
{
    DIR *d = ::opendir(from.c_str());
    if (!d)
        return -1;
    int rc = 0;
    while (dirent *e = ::readdir(d)) {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, ".."))
            continue;
        std::string a = from + "/" + e->d_name, b = to + "/" + e->d_name;
        struct stat sa, sb;
        // Only a folder present on both sides is entered; its emptied staged copy stays behind for
        // remove_tree. Everything else moves in one rename.
        if (::lstat(a.c_str(), &sa) == 0 && S_ISDIR(sa.st_mode) && ::lstat(b.c_str(), &sb) == 0) {
            if (merge_into(a, b) != 0)
                rc = -1;
        } else if (::rename(a.c_str(), b.c_str()) != 0) {
            rc = -1;
        }
    }
    ::closedir(d);
    return rc;
}

// Reads every entry of an opened archive into the current directory (the staging folder),
// under the names checked here, so the writer's own guards against absolute names, ".."
// and links hold as a second line. -1 at the first refusal.
int unpack_entries(archive *in, const oem_archive_limits &limits)
{
    archive *out = archive_write_disk_new();
    if (!out)
        return -1;
    archive_write_disk_set_options(out, ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                            ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS | ARCHIVE_EXTRACT_NO_OVERWRITE);
    uint32_t entries = 0;
    uint64_t bytes = 0;
    int rc = 0;
    archive_entry *e;
    int r;
    while (rc == 0 && (r = archive_read_next_header(in, &e)) == ARCHIVE_OK) {
        const char *name = archive_entry_pathname(e);
        mode_t type = archive_entry_filetype(e);
        // The count rises first, so with a limit of 1024 the 1025th entry is refused. Hard links
        // need their own test because such an entry can carry the type of a regular file.
        if (++entries > limits.max_entries || !oem_entry_name_ok(name) || archive_entry_hardlink(e) ||
            archive_entry_symlink(e) || (type != AE_IFREG && type != AE_IFDIR)) {
            CGI_LOG("archive entry refused: %s", name ? name : "(none)");
            rc = -1;
            break;
        }
        // Fixed modes replace the archive's own, so no set-uid or execute bit on a file comes
        // through.
        archive_entry_set_perm(e, type == AE_IFDIR ? 0755 : 0644);
        if (archive_write_header(out, e) != ARCHIVE_OK) {
            rc = -1;
            break;
        }
        const void *buf;
        size_t size;
        la_int64_t off;
        while ((r = archive_read_data_block(in, &buf, &size, &off)) == ARCHIVE_OK) {
            // Counts the blocks really unpacked, not a size the archive declares, and does so
            // before the write, so the block that crosses the limit is not written.
            bytes += size;
            if (bytes > limits.max_bytes || archive_write_data_block(out, buf, size, off) != ARCHIVE_OK) {
                rc = -1;
                break;
            }
        }
        if (rc == 0 && r != ARCHIVE_EOF)
            rc = -1;
        if (archive_write_finish_entry(out) != ARCHIVE_OK)
            rc = -1;
    }
    // Only a clean end of the archive is success; a damaged header, or even a libarchive warning,
    // also ends the loop and fails here.
    if (rc == 0 && r != ARCHIVE_EOF)
        rc = -1;
    // Closing applies the folder attributes libarchive has put off, so it can still fail and must
    // come before the working directory changes back.
    if (archive_write_close(out) != ARCHIVE_OK)
        rc = -1;
    archive_write_free(out);
    return rc;
}

template <class Open>
int unpack(const char *target, const oem_archive_limits &limits, Open open)
{
    if (!target)
        return -1;
    // Being inside the target keeps staging on the same file system in the ordinary case, which
    // rename requires.
    std::string tmpl = std::string(target) + "/.unpackXXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data()))
        return -1;
    std::string staging(buf.data());
    archive *in = archive_read_new();
    int rc = -1;
    if (in) {
        archive_read_support_format_zip(in);
        archive_read_support_format_tar(in);
        archive_read_support_filter_gzip(in);
        // The writer resolves names against the working directory: the staging folder for
        // the time of the extraction, then the old one again.
        int old = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // The archive is opened before chdir, so a relative archive path still resolves against
        // the caller's directory.
        if (old >= 0 && open(in) == ARCHIVE_OK && ::chdir(staging.c_str()) == 0) {
            rc = unpack_entries(in, limits);
            if (::fchdir(old) != 0)
                rc = -1;
        }
        if (old >= 0)
            ::close(old);
        archive_read_free(in);
    }
    // The whole tree is checked before the first rename, so a conflict found late in the walk has
    // moved nothing.
    if (rc == 0 && !merge_fits(staging, target))
        rc = -1;
    if (rc == 0)
        rc = merge_into(staging, target);
    remove_tree(staging);
    return rc;
}

} // namespace

int oem_unpack_memory(const void *data, size_t len, const char *target, const oem_archive_limits &limits)
{
    if (!data)
        return -1;
    return unpack(target, limits, [&](archive *a) { return archive_read_open_memory(a, data, len); });
}

// The archive is read in blocks of 65536 bytes, so it need not fit in memory.
int oem_unpack_file(const char *path, const char *target, const oem_archive_limits &limits)
{
    if (!path)
        return -1;
    return unpack(target, limits, [&](archive *a) { return archive_read_open_filename(a, path, 65536); });
}
