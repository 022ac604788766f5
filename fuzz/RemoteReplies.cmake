corvessa_fuzz_target(RemoteReplies LABEL engine DEPS engine core)
