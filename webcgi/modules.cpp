// The web-resource tables of the modules, registered before main in this fixed order so
// that their entries take consecutive slots; naming the routines here also keeps the
// linker from dropping a module.
//
// Order: aging, alarm, camera, network, ptz, record, status, storage, playback, system,
// video. A module that does not exist yet registers nothing.

#include "webcgi/frontend/webres.h"

namespace {

using webres_routine = void (*)(void);

const webres_routine kInit[] = {
    nullptr,
};

const webres_routine kExit[] = {
    nullptr,
};

__attribute__((constructor)) void webres_init_all(void)
{
    for (webres_routine f : kInit)
        if (f)
            f();
}

__attribute__((destructor)) void webres_exit_all(void)
{
    for (webres_routine f : kExit)
        if (f)
            f();
}

} // namespace
