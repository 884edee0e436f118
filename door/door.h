// Everything the program uses of the door layer.
#pragma once

#include "door/door_init.h"
#include "door/door_state.h"
#include "door/dos_text.h"
#include "door/drop_file.h"
#include "door/errors.h"
#include "door/input.h"
#include "door/output.h"
#include "door/posix/file_paths.h"
#include "door/posix/held_files.h"
#include "door/regular_files.h"
#include "door/screen_file.h"
#include "door/supervision.h"
#include "door/text_append.h"
#include "door/text_file.h"
#include "door/whole_file.h"
