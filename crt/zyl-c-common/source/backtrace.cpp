// Call-stack capture, symbolising and printing, and the fatal assertion.
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "zyl/common/system_info.h"

// Captures return addresses of the running thread and turns them into text, either with the C
// library's symbol strings or by running addr2line once per frame. The print and log functions use
// the plain symbol strings, so they start no process. The fatal assertion prints through the same
// path and then ends the program.
extern char** environ;

namespace {

// Bounds the on-stack frame arrays of the print and log functions; deeper stacks are cut off
// there.
const size_t kMaxFrames = 128;

// Keeps letters, digits, white space, ".", "/", "_" and a "-" that is not
// first; everything else becomes "_".
std::string SanitiseModulePath(const std::string& path) {
  std::string out = path;
  for (size_t i = 0; i < out.size(); ++i) {
    // The cast keeps bytes above 127 from becoming negative where char is signed. As an example,
    // "-a;b" becomes "_a_b".
    const unsigned char c = static_cast<unsigned char>(out[i]);
    const bool keep = zyl_isalnum(c) || zyl_isspace(c) || c == '.' || c == '/' || c == '_' || (c == '-' && i > 0);
    if (!keep) {
      out[i] = '_';
    }
  }
  return out;
}

// Runs addr2line with an argument vector (no shell: the module path comes
// from the file system) and returns its first output line.
bool RunAddr2line(const std::string& module, const std::string& target, std::string* line) {
  int fds[2];
  if (pipe(fds) != 0) {
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // These actions run in the child in this order: standard output must become the pipe's write end
  // before the original descriptors are closed.
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  // The argument vector needs writable char pointers, so the strings are named locals that outlive
  // the spawn call.
  std::string a0 = "addr2line", a1 = "-afips", a2 = "-e", a3 = module, a4 = target;
  argv.push_back(&a0[0]);
  argv.push_back(&a1[0]);
  argv.push_back(&a2[0]);
  argv.push_back(&a3[0]);
  argv.push_back(&a4[0]);
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, "addr2line", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its own write end, or the read loop would never see end of file after the
  // child exits.
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return false;
  }
  char buf[1024];
  size_t have = 0;
  for (;;) {
    // A pipe may deliver the line in pieces, so reads are gathered until a newline, end of file or
    // 1023 bytes. One byte is held back for the terminator.
    const ssize_t n = read(fds[0], buf + have, sizeof(buf) - 1 - have);
    if (n <= 0) {
      break;
    }
    have += static_cast<size_t>(n);
    if (memchr(buf, '\n', have) != nullptr || have == sizeof(buf) - 1) {
      break;
    }
  }
  // Closing before waiting matters: a child still writing then gets a broken pipe instead of
  // blocking on a full one while the parent waits for it.
  close(fds[0]);
  int status = 0;
  // Collects the child so that it does not remain a zombie.
  waitpid(pid, &status, 0);
  buf[have] = '\0';
  char* nl = strchr(buf, '\n');
  if (nl != nullptr) {
    *nl = '\0';
  }
  *line = buf;
  return true;
}

std::string SymboliseFrame(const char* symbol) {
  const std::string text = symbol;
  // Expects the "module(symbol+offset) [address]" text of backtrace_symbols; text with neither
  // marker is returned unchanged.
  const size_t open = text.find('(');
  const size_t bracket = text.find(" [");
  const size_t module_end = open != std::string::npos ? open : bracket;
  if (module_end == std::string::npos) {
    return text;
  }
  std::string target;
  const size_t plus = open != std::string::npos ? text.find('+', open) : std::string::npos;
  const size_t close = open != std::string::npos ? text.find(')', open) : std::string::npos;
  // Only a bare offset is taken from the parentheses. "/bin/app(+0x12a) [0x40112a]" yields 0x12a,
  // which is relative to the module, while "/bin/app(main+0x12) [0x40112a]" falls to the other
  // branch and yields 0x40112a, since that offset counts from the symbol.
  if (open != std::string::npos && plus == open + 1 && close != std::string::npos && close > plus) {
    target = text.substr(plus + 1, close - plus - 1);
  } else {
    const size_t lb = text.find('[');
    const size_t rb = text.find(']', lb == std::string::npos ? 0 : lb);
    if (lb == std::string::npos || rb == std::string::npos) {
      return text;
    }
    target = text.substr(lb + 1, rb - lb - 1);
  }
  std::string line;
  // A true result only means the tool was started, so the line must also contain a space to count
  // as an answer; otherwise the original symbol text is kept.
  if (RunAddr2line(SanitiseModulePath(text.substr(0, module_end)), target, &line) &&
      line.find(' ') != std::string::npos) {
    return line;
  }
  return text;
}

}  // namespace

size_t zyl_backtrace(void** stack_frames, size_t num_frames) {
  // The C library call takes an int, so larger counts are clamped to the greatest int before the
  // cast.
  const int limit = num_frames > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(num_frames);
  const int n = backtrace(stack_frames, limit);
  return n > 0 ? static_cast<size_t>(n) : 0;
}

char** zyl_backtrace_symbols(void* const* stack_frames, size_t stack_depth) {
  // The C library returns one allocated block, so the caller frees the array and not the single
  // strings.
  return backtrace_symbols(stack_frames, static_cast<int>(stack_depth));
}

char** zyl_backtrace_addr2line(void* const* stack_frames, size_t stack_depth) {
  char** symbols = zyl_backtrace_symbols(stack_frames, stack_depth);
  if (symbols == nullptr) {
    return nullptr;
  }
  std::vector<std::string> lines;
  size_t text_bytes = 0;
  for (size_t i = 0; i < stack_depth; ++i) {
    lines.push_back(SymboliseFrame(symbols[i]));
    text_bytes += lines.back().size() + 1;
  }
  free(symbols);
  // One block for the caller to free: the pointers, then the strings.
  char** block = static_cast<char**>(malloc(stack_depth * sizeof(char*) + text_bytes));
  if (block == nullptr) {
    return nullptr;
  }
  // The strings begin right after the pointer table: three frames with 8-byte pointers put the
  // first string at byte 24. Keeping the pointers first keeps them aligned.
  char* text = reinterpret_cast<char*>(block + stack_depth);
  for (size_t i = 0; i < stack_depth; ++i) {
    block[i] = text;
    memcpy(text, lines[i].c_str(), lines[i].size() + 1);
    text += lines[i].size() + 1;
  }
  return block;
}

void zyl_backtrace_print(FILE* fp, void* call_site_data) {
  const siginfo_t* siginfo = static_cast<const siginfo_t*>(call_site_data);
  // The call-site data is optional and must point to a siginfo_t when given.
  if (siginfo != nullptr) {
    fprintf(fp, "Signal received: %d, errno: %d\n", siginfo->si_signo, siginfo->si_errno);
    if (siginfo->si_signo == SIGSEGV) {
      fprintf(fp, "  SIGSEGV @ 0x%p\n", siginfo->si_addr);
    }
  }
  void* frames[kMaxFrames];
  const size_t count = zyl_backtrace(frames, kMaxFrames);
  char** symbols = count > 0 ? zyl_backtrace_symbols(frames, count) : nullptr;
  if (symbols == nullptr) {
    fprintf(fp, "Unable to decode backtrace via backtrace_symbols\n");
    return;
  }
  fprintf(fp, "################################################################################\n");
  fprintf(fp, "Stack trace:\n");
  fprintf(fp, "################################################################################\n");
  // Frame 0 belongs to the capture itself, so printing starts at 1, whereas zyl_backtrace_log
  // includes it.
  for (size_t i = 1; i < count; ++i) {
    fprintf(fp, "%s\n", symbols[i]);
  }
  fflush(fp);
  free(symbols);
}

void zyl_backtrace_log(int log_level) {
  const zyl_log_level level = static_cast<zyl_log_level>(log_level);
  void* frames[kMaxFrames];
  const size_t count = zyl_backtrace(frames, kMaxFrames);
  if (count == 0) {
    ZYL_LOGF(level, ZYL_LS_COMMON_GENERAL, "Unable to capture backtrace");
    return;
  }
  char** symbols = zyl_backtrace_symbols(frames, count);
  if (symbols == nullptr) {
    ZYL_LOGF(level, ZYL_LS_COMMON_GENERAL, "Unable to capture backtrace");
    return;
  }
  for (size_t i = 0; i < count; ++i) {
    ZYL_LOGF(level, ZYL_LS_COMMON_GENERAL, "%s", symbols[i]);
  }
  free(symbols);
}

void zyl_fatal_assert(const char* cond_str, const char* file, int line) {
  // The debugger break comes first, while the failing state is still intact. The message is
  // written before the trace so that it is out even if the trace fails, and abort means callers do
  // not get control back.
  zyl_debug_break();
  fprintf(stderr, "Fatal error condition occurred in %s:%d: %s\nExiting Application\n", file, line, cond_str);
  zyl_backtrace_print(stderr, nullptr);
  abort();
}
