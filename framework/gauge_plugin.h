// The plug-in's side of the module contract: the two exported records, the way
// to the host's services, and the standard bodies of the seven gauge routines.
// Every gauge module includes this header and nothing else of the framework
// but gauge_math.h and platform.h.
#pragma once

#include "gauge_module.h"

#if defined(_WIN32)
#define GAUGE_EXPORT __declspec(dllexport)
#else
#define GAUGE_EXPORT __attribute__((visibility("default")))
#endif

// Defined by each module; the only symbols a plug-in exports.
extern "C" GAUGE_EXPORT ModuleLinkage Linkage;
extern "C" GAUGE_EXPORT HostImportTable ImportTable;

// The host's service table, as the host wrote it into ImportTable.
inline const HostServices& Host() { return *ImportTable.host_services.services; }

// The empty module start and end routines of the linkage record.
inline void GAUGE_CALL ModuleStart() {}
inline void GAUGE_CALL ModuleEnd() {}

// The seven gauge routines with their standard bodies. A module without mouse
// areas passes a null list, one without a module-level variable a null variable;
// the matching calls are then left out. A module whose routine deviates writes
// that one routine itself and may call the standard body from it.
template <GaugeHeader& Header, MouseArea* Areas = nullptr, ModuleVariable* Variable = nullptr>
struct StandardRoutines {
  static ElementHeader* Root() { return Header.element_list[0]; }

  static void GAUGE_CALL Query() { Host().QueryElements(Root()); }

  static void GAUGE_CALL Install(std::uint32_t parameter) {
    Host().InstallElements(Root(), parameter);
    InstallAreas();
  }

  static void GAUGE_CALL Initialize() {
    if constexpr (Variable != nullptr) Host().InitializeVariable(Variable);
    Host().InitializeElements(Root());
  }

  static void GAUGE_CALL Update() { Host().UpdateElements(Root()); }

  static void GAUGE_CALL Generate(std::uint32_t parameter) { Host().GenerateElements(Root(), parameter); }

  static void GAUGE_CALL Draw() { Host().DrawElements(Root()); }

  static void GAUGE_CALL Kill() {
    if constexpr (Areas != nullptr) Host().UnregisterMouseAreas(Areas, &Header);
    Host().KillElements(Root());
  }

  // InstallMouseAreas against the face size InstallElements recorded, then
  // RegisterMouseAreas.
  static void InstallAreas() {
    if constexpr (Areas != nullptr) {
      Host().InstallMouseAreas(Areas, &Header, FaceSize(*Root()));
      Host().RegisterMouseAreas(Areas, &Header);
    }
  }
};
