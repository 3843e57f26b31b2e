// The session state lives in channel/session/session_state.cpp.
