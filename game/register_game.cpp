/*
 * Registration runs through one flat list, in which a type is either passed to Registry::Register
 * with its text name or added by a Register function of its own feature. The reset goes through
 * the statics one by one, calling a class's own reset function where it is used and assigning the
 * static directly elsewhere. Neither function finds anything by itself, so a new type or a new
 * static has to be added by hand.
 */
#include "game/register_game.h"

#include "game/companions/ally.h"
#include "game/companions/ally_controller.h"
#include "game/companions/companion_scripts.h"
#include "game/creatures/bot_controller.h"
#include "game/creatures/food.h"
#include "game/creatures/npc_agressive_behaviour.h"
#include "game/creatures/npc_behaviour.h"
#include "game/creatures/object_pool.h"
#include "game/creatures/range_gizmos.h"
#include "game/creatures/spawn_zone.h"
#include "game/effects/atlas_effects.h"
#include "game/flow/level_controller.h"
#include "game/flow/menu_controller.h"
#include "game/flow/static_data.h"
#include "game/flow/test_ui.h"
#include "game/missions/task_controller.h"
#include "game/missions/tutorial_controller.h"
#include "game/monetisation/ads_manager.h"
#include "game/monetisation/ads_test.h"
#include "game/monetisation/cross_promo_banner.h"
#include "game/monetisation/social_buttons.h"
#include "game/player/cooldown_button.h"
#include "game/player/dive_pitch.h"
#include "game/player/follow_camera.h"
#include "game/player/height_slider.h"
#include "game/player/indicator.h"
#include "game/player/interractable_sercher.h"
#include "game/player/player_controller.h"
#include "game/player/stat_type.h"
#include "game/player/transform_curves.h"
#include "game/ui/camera_underwater.h"
#include "game/ui/health_bars.h"
#include "game/ui/map_box.h"
#include "game/ui/popups.h"
#include "game/ui/preferences_panel.h"
#include "game/ui/sound_cue.h"
#include "game/ui/sound_player.h"
#include "game/ui/stay_near_camera.h"
#include "game/ui/statistic_box.h"
#include "game/ui/upgrade_box.h"
#include "game/ui/win_screen.h"
#include "platform/core/registry.h"

namespace bf {

// Each text name is passed beside its C++ type and is independent of it: renaming a class leaves
// the registered name as it was. Spellings such as HeigthSlider, MainConroller and LooseScrin are
// therefore part of the registered names, and correcting one changes the name the type is
// registered under.
void RegisterGameTypes() {
    // StatType is an enum, so its names go in through RegisterEnum rather than through
    // Registry::Register like the classes below.
    RegisterStatType();
    Registry::Register<StaticData::AllyInfo>("AllyInfo");
    // A nested record is registered under its short name without the enclosing class, as are
    // NPCNode and CrossGame further down. A second nested type called PullNode in another class
    // would need a different string.
    Registry::Register<MonoPull::PullNode>("PullNode");
    Registry::Register<MonoPull>("MonoPull");
    // This and the next three calls register types that are not named in this list. Look inside
    // them before adding a type here, or it may be registered twice.
    RegisterFoodTypes();
    RegisterNPCTypes();
    RegisterBattleTypes();
    RegisterRangeGizmoTypes();
    Registry::Register<BotController::NPCNode>("NPCNode");
    Registry::Register<BotController>("BotController");
    Registry::Register<SpawnZone>("SpawnZone");
    Registry::Register<KoAdsManager>("KoAdsManager");
    Registry::Register<KoAdsTest>("KoAdsTest");
    Registry::Register<CrossPromoBanner::CrossGame>("CrossGame");
    Registry::Register<CrossPromoBanner>("CrossPromoBanner");
    Registry::Register<Wendrel::Utilites::KoSocialButtons>("KoSocialButtons");
    Registry::Register<Sounder>("Sounder");
    Registry::Register<PopupInfo>("PopupInfo");
    Registry::Register<InGamePopup>("InGamePopup");
    Registry::Register<DamagePopup>("DamagePopup");
    Registry::Register<PopupScaler>("PopupScaler");
    Registry::Register<InfoWindow>("InfoWindow");
    Registry::Register<SimpleIndicator>("SimpleIndicator");
    Registry::Register<HealthIndicator>("HealthIndicator");
    // This line only names the type. Its fields are named in TransformCurves::Bind, so a new curve
    // needs a line there and none here.
    Registry::Register<TransformCurves>("TransformCurves");
    Registry::Register<CD_Button>("CD_Button");
    Registry::Register<HeigthSlider>("HeigthSlider");
    Registry::Register<Indicator>("Indicator");
    Registry::Register<InterractableSercher>("InterractableSercher");
    Registry::Register<PlayerController>("PlayerController");
    Registry::Register<FollowCamera>("FollowCamera");
    Registry::Register<DivePitch>("DivePitch");
    Registry::Register<SoundCue>("SoundCue");
    RegisterMissionTypes();
    RegisterTutorialTypes();
    Registry::Register<WinScreen>("WinScreen");
    Registry::Register<UpgradeItem>("UpgradeItem");
    Registry::Register<UpgradeBox>("UpgradeBox");
    Registry::Register<StatisticBox>("StatisticBox");
    Registry::Register<MapBox>("MapBox");
    Registry::Register<CameraUnderwater>("CameraUnderwater");
    Registry::Register<StayNearCamera>("StayNearCamera");
    Registry::Register<PreferencesPanel>("PreferencesPanel");
    Registry::Register<MainConroller>("MainConroller");
    Registry::Register<MenuController>("MenuController");
    Registry::Register<TestUI>("TestUI");
    Registry::Register<LooseScrin>("LooseScrin");
    Registry::Register<Ally>("Ally");
    Registry::Register<AllyController>("AllyController");
    RegisterCompanionScriptTypes();
    RegisterEffectTypes();
}

// Statics outlive the objects of a test, so one that is not reset here carries its value into the
// next case.
void ResetGameState() {
    StaticData::ResetForTests();
    KoAdsManager::ResetStatics();
    // Once set to true this flag would stay true for the rest of the process, and later cases
    // would start with it set.
    CrossPromoData::isCrossShowed = false;
    MonoPull::Instance = nullptr;
    BotController::Instance = nullptr;
    // The static is the lower-case instance, since Instance() is the accessor that returns it.
    // After this line the accessor gives null, and CameraUnderwater::IsUnderwater answers false
    // until instance is set again.
    PlayerController::instance = nullptr;
    MainConroller::Instance = nullptr;
    Sounder::Instance = nullptr;
    MyAtlasController::ResetForTests();
}

}  // namespace bf
