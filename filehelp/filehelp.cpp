#include "filehelp/filehelp.h"
