#include "platform/dosfiles.h"

// Placeholder until the host file services are written.
std::unique_ptr<FileService> MakeHostFileService(DriveMap) {
  return nullptr;
}
