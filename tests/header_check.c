/* Compiled as C99: the public header must need nothing more. */
#include "tessamere.h"

IniItem header_check_item = {"Key", 0, IniString};
int header_check_capacity[IniLineCapacity == 1024 ? 1 : -1];
