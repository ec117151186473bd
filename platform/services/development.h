// Objects that exist for the people who make the game: a development panel is switched off as it
// is created unless the run is a development run (Services::Development).
#pragma once
#include "platform/core/object.h"
#include "platform/core/registry.h"

namespace bf {

class DevelopmentOnly : public Behaviour {
public:
    void Awake() override;

    static void Bind(TypeBuilder<DevelopmentOnly>& t) { t.base<Behaviour>(); }
};

}  // namespace bf
