// The timekeeper's take-over of a clocksource, for host tests that do not
// link timekeeping: nobody takes a clocksource over.
struct clocksource;

extern "C" int timekeeping_notify(clocksource *clock) { return -38; } // -ENOSYS
