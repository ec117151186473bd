// A development component that writes random numbers to the debug log once a second, to watch
// how starting and stopping a routine behaves: with `stop_via_method` set it starts a new printer
// every second and stops one that never ran, so the printers pile up; without it, it stops and
// restarts its one printer, so one number comes each second.
//
// The class lives in bf::effects because bf::test is the test suites' namespace; its registered
// name, the one scenes use, is "test".
#pragma once
#include "platform/core/object.h"
#include "platform/core/registry.h"
#include "platform/core/routine.h"

namespace bf::effects {

class test : public Behaviour {
public:
    WaitForSeconds wfs{1};
    RoutineHandle cr_print_random;  // the printer it stops and restarts
    bool stop_via_method = false;

    void Start() override { StartCoroutine(cr_run()); }

    static void Bind(TypeBuilder<test>& t);

private:
    Routine cr_run();
    Routine PrintRandom();
};

}  // namespace bf::effects
