corvessa_fuzz_target(AddressBook LABEL mail DEPS mailstores filetypes engine core)
