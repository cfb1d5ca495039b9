// The web engine frees some of its own objects through a base type of another
// size, which AddressSanitizer reports as a new/delete size mismatch when a
// page is torn down. Both sides are inside the engine's library, never ours,
// and suppression files cannot name this check, so the helper alone turns it
// off; every other check, and every other program, keeps it.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options()
{
    return "new_delete_type_mismatch=0";
}
#endif
