#include "game/effects/random_printer.h"

#include <fmt/format.h>

#include "platform/core/log.h"
#include "platform/core/random.h"

namespace bf::effects {

Routine test::cr_run() {
    wfs = WaitForSeconds(1);
    cr_print_random = {};  // its printer is made when it starts
    while (true) {
        // A stopped routine cannot go on where it stood; starting the printer again starts it
        // afresh, which is the same: it was waiting to print the next number.
        if (stop_via_method)
            StartCoroutine(PrintRandom());
        else
            cr_print_random = StartCoroutine(PrintRandom());
        co_await wfs;
        // A new printer has no handle until it starts, so stopping it stops nothing.
        StopCoroutine(stop_via_method ? RoutineHandle{} : cr_print_random);
    }
}

Routine test::PrintRandom() {
    while (true) {
        // Drawn whatever the log keeps, so the random source runs the same in every run.
        const float number = Random::value();
        if (Log::GetLevel() <= LogLevel::Debug) Log::Debug(fmt::format("{}", number));
        co_await wfs;
    }
}

void test::Bind(TypeBuilder<test>& t) {
    t.base<Behaviour>().field("stop_via_method", &test::stop_via_method);
}

}  // namespace bf::effects
