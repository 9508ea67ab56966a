// Random bytes from the kernel's random device. The device is opened on first
// use and kept open; a device that cannot be opened fails the call (the next
// call tries again) instead of ending the host application.
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include "zyl/common/error.h"
#include "zyl/common/system_info.h"

namespace {

pthread_mutex_t s_open_lock = PTHREAD_MUTEX_INITIALIZER;
int s_random_fd = -1;

int RandomFd() {
  pthread_mutex_lock(&s_open_lock);
  if (s_random_fd < 0) {
    int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      fd = open("/dev/urandom", O_RDONLY);
      if (fd >= 0 && fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) {
        close(fd);
        fd = -1;
      }
    }
    s_random_fd = fd;
  }
  const int fd = s_random_fd;
  pthread_mutex_unlock(&s_open_lock);
  return fd;
}

int Fill(void* out, size_t len) {
  const int fd = RandomFd();
  if (fd < 0) {
    return zyl_raise_error(ZYL_ERROR_RANDOM_GEN_FAILED);
  }
  const ssize_t n = read(fd, out, len);
  if (n < 0 || static_cast<size_t>(n) != len) {
    return zyl_raise_error(ZYL_ERROR_RANDOM_GEN_FAILED);
  }
  return ZYL_OP_SUCCESS;
}

}  // namespace

int zyl_device_random_buffer(struct zyl_byte_buf* output) {
  const size_t space = output->capacity - output->len;
  if (space == 0) {
    return ZYL_OP_SUCCESS;
  }
  if (Fill(output->buffer + output->len, space) != ZYL_OP_SUCCESS) {
    return ZYL_OP_ERR;
  }
  output->len = output->capacity;
  return ZYL_OP_SUCCESS;
}

int zyl_device_random_u8(uint8_t* output) { return Fill(output, sizeof(*output)); }
int zyl_device_random_u16(uint16_t* output) { return Fill(output, sizeof(*output)); }
int zyl_device_random_u32(uint32_t* output) { return Fill(output, sizeof(*output)); }
int zyl_device_random_u64(uint64_t* output) { return Fill(output, sizeof(*output)); }
