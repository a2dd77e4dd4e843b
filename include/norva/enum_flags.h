/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Opt-in bitwise operators for enum flag sets used inside the kernel. An
 * enum (usually an enum class) whose values are single flags or masks gets
 * |, &, ^, ~ and their assignments only after NV_ENUM_FLAGS(type); other
 * enums keep refusing them. The enumerators keep the numbers they are given,
 * so values that user space or a C-linkage interface sees stay exactly as
 * numbered; convert at such a boundary with nv::bits().
 *
 *   enum class foo_flags : u32 { none = 0, nonblock = 0x800, cloexec = 0x80000 };
 *   NV_ENUM_FLAGS(foo_flags);
 *   foo_flags f = foo_flags::nonblock | foo_flags::cloexec;
 *   if (nv::has(f, foo_flags::cloexec)) ...
 *   user_word = nv::bits(f);
 */
#ifndef _NORVA_ENUM_FLAGS_H
#define _NORVA_ENUM_FLAGS_H

namespace nv {

/* Whether E has opted in; NV_ENUM_FLAGS says yes. */
template <class E> struct enum_flags_enabled {
	static constexpr bool value = false;
};

template <class E>
concept flag_enum = __is_enum(E) && enum_flags_enabled<E>::value;

template <class E> struct underlying {
	using type = __underlying_type(E);
};

/* The flags as the plain integer of the enum's underlying type. */
template <flag_enum E> constexpr typename underlying<E>::type bits(E e)
{
	return static_cast<typename underlying<E>::type>(e);
}

/* Whether every flag of want is set in e (want none: true). */
template <flag_enum E> constexpr bool has(E e, E want)
{
	return (bits(e) & bits(want)) == bits(want);
}

/* Whether any flag of want is set in e. */
template <flag_enum E> constexpr bool has_any(E e, E want)
{
	return (bits(e) & bits(want)) != 0;
}

} // namespace nv

template <nv::flag_enum E> constexpr E operator|(E a, E b)
{
	return static_cast<E>(nv::bits(a) | nv::bits(b));
}
template <nv::flag_enum E> constexpr E operator&(E a, E b)
{
	return static_cast<E>(nv::bits(a) & nv::bits(b));
}
template <nv::flag_enum E> constexpr E operator^(E a, E b)
{
	return static_cast<E>(nv::bits(a) ^ nv::bits(b));
}
template <nv::flag_enum E> constexpr E operator~(E a)
{
	return static_cast<E>(~nv::bits(a));
}
template <nv::flag_enum E> constexpr E &operator|=(E &a, E b) { return a = a | b; }
template <nv::flag_enum E> constexpr E &operator&=(E &a, E b) { return a = a & b; }
template <nv::flag_enum E> constexpr E &operator^=(E &a, E b) { return a = a ^ b; }

/* Opts enum type E into the flag operators; at namespace scope, outside namespaces. */
#define NV_ENUM_FLAGS(E)                                  \
	template <> struct nv::enum_flags_enabled<E> {        \
		static constexpr bool value = true;               \
	}

#endif /* _NORVA_ENUM_FLAGS_H */
