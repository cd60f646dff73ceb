// The web-resource tables of the modules, registered before main in this fixed order so
// that their entries take consecutive slots. Module libraries are linked whole; the weak
// names let a module that is not built yet register nothing.

#include "webcgi/frontend/webres.h"

#define QV_MODULE(name)                                                                     \
    extern void name##_webres_init(void) __attribute__((weak));                             \
    extern void name##_webres_exit(void) __attribute__((weak));

QV_MODULE(aging)
QV_MODULE(alarm)
QV_MODULE(camera)
QV_MODULE(network)
QV_MODULE(ptz)
QV_MODULE(record)
QV_MODULE(status)
QV_MODULE(storage)
QV_MODULE(playback)
QV_MODULE(system)
QV_MODULE(video)

namespace {

using webres_routine = void (*)(void);

struct module_routines {
    webres_routine init;
    webres_routine exit;
};

#define QV_ROUTINES(name) {name##_webres_init, name##_webres_exit}

const module_routines kModules[] = {
    QV_ROUTINES(aging),  QV_ROUTINES(alarm),   QV_ROUTINES(camera),   QV_ROUTINES(network),
    QV_ROUTINES(ptz),    QV_ROUTINES(record),  QV_ROUTINES(status),   QV_ROUTINES(storage),
    QV_ROUTINES(playback), QV_ROUTINES(system), QV_ROUTINES(video),
};

__attribute__((constructor)) void webres_init_all(void)
{
    for (const module_routines &m : kModules)
        if (m.init)
            m.init();
}

__attribute__((destructor)) void webres_exit_all(void)
{
    for (const module_routines &m : kModules)
        if (m.exit)
            m.exit();
}

} // namespace
