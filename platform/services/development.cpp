/*
 * Awake checks the development flag just once, so SetDevelopment must come before it.
 */
#include "platform/services/development.h"

#include "platform/services/services.h"

namespace bf {

void DevelopmentOnly::Awake() {
    if (!Services::Development()) gameObject()->SetActive(false);
}

}  // namespace bf
