#include "multiplayer/multiplayer_event_data.h"

ENGINE_REGISTER_TYPE(CMultiplayerEventDataPlayer, &CMultiplayerEventData::s_TypeInfo, 0,
                     &MakeInstance<CMultiplayerEventDataPlayer>, nullptr);
