// Whole-file writes: which of the system's steps a destination takes.
#include "util/file_write.h"

#include "platform/output_file.h"

namespace {

using platform::OutputFile;
using platform::OutputTarget;

// A rename over the file loses nothing of it.
bool replaceable(const OutputTarget& target) {
  // Each condition rules out something a rename would drop: a non-regular file, an open
  // descriptor's alias, an unnamed target, or other hard links.
  return target.regular && !target.by_descriptor && target.named && target.links == 1;
}

bool write_to(OutputFile& file, const std::function<bool(std::FILE*)>& write) {
  // Short-circuiting means write runs only on an open stream, and commit runs only when write
  // returned true.
  return file.result == OutputFile::Result::Open && write(file.stream) && file.commit();
}

}  // namespace

bool write_file_safely(const std::filesystem::path& path, const std::function<bool(std::FILE*)>& write) {
  OutputTarget target(path);
  // A refused target returns before anything is opened or created.
  if (target.state == OutputTarget::State::Refused) return false;
  if (target.state == OutputTarget::State::Missing || replaceable(target)) {
    OutputFile replacement = OutputFile::replacement(target);
    // These two results mean a file beside the target could not be made or could not take the
    // owner, so writing in place is still possible.
    const bool kept_in_place = replacement.result == OutputFile::Result::FolderNotWritable ||
                               replacement.result == OutputFile::Result::OwnerNotKept;
    // A missing target has no in-place fallback, so its replacement result is final. For an
    // existing file, any other replacement outcome is also final.
    if (target.state == OutputTarget::State::Missing || !kept_in_place) return write_to(replacement, write);
  }
  // Reached for existing targets that are not replaceable, or when the replacement failed for
  // folder or owner reasons.
  OutputFile file = OutputFile::in_place(target);
  return write_to(file, write);
}
