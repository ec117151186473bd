// Small components of the sandbox scene, which shows the engine working on its own.
#pragma once

namespace bf {
void RegisterSandboxTypes();
}
