// Converts between the native records and the managed classes. A managed
// class's properties are its table: each one matches the native field of
// the same name, case and underscores aside (PascalCase Theta0 for the
// server's "theta_0"), and the pair of types decides the conversion. Every native field has its property except the never
// exchanged "reserved" bytes; a mismatch fails on first use.
//
// Reading never throws part-way (dates and durations out of the .NET range
// are clamped), so every text block in a record read is freed exactly once.
using System;
using System.Collections;
using System.Collections.Generic;
using System.Linq;
using System.Reflection;
using System.Runtime.InteropServices;

namespace Zel.Dotnet
{
    internal static class RecordMapper
    {
        private delegate object ReadValue(object native);
        private delegate object WriteValue(object managed, Texts.Outgoing texts);

        private sealed class FieldMap
        {
            public FieldInfo Native;
            public PropertyInfo Managed;
            public ReadValue Read;
            public WriteValue Write;
        }

        private static readonly Dictionary<Type, List<FieldMap>> Maps = new Dictionary<Type, List<FieldMap>>();
        private static readonly object MapsLock = new object();

        /// <summary>
        /// A managed copy of a native record; the texts it held are freed.
        /// </summary>
        public static T Read<T>(object native) where T : new()
        {
            return (T)ReadRecord(native, typeof(T));
        }

        /// <summary>
        /// A native record for a managed one; its texts are added to <paramref name="texts"/>,
        /// which the caller frees after the call.
        /// </summary>
        public static TNative Write<TNative>(object managed, Texts.Outgoing texts)
        {
            return (TNative)WriteRecord(managed, typeof(TNative), texts);
        }

        /// <summary>
        /// A cleared native record: all zeros, every fixed array at its
        /// capacity.
        /// </summary>
        public static T Blank<T>() where T : struct
        {
            return (T)BlankRecord(typeof(T));
        }

        private static object BlankRecord(Type nativeType)
        {
            object record = Activator.CreateInstance(nativeType);
            foreach (FieldInfo f in nativeType.GetFields(BindingFlags.Public | BindingFlags.Instance))
            {
                if (f.FieldType.IsArray)
                {
                    Type element = f.FieldType.GetElementType();
                    Array array = Array.CreateInstance(element, Capacity(f));
                    if (IsRecord(element))
                        for (int i = 0; i < array.Length; ++i) array.SetValue(BlankRecord(element), i);
                    f.SetValue(record, array);
                }
                else if (IsRecord(f.FieldType))
                {
                    f.SetValue(record, BlankRecord(f.FieldType));
                }
            }
            return record;
        }

        private static object ReadRecord(object native, Type managedType)
        {
            object managed = Activator.CreateInstance(managedType);
            foreach (FieldMap m in MapOf(managedType, native.GetType()))
                m.Managed.SetValue(managed, m.Read(m.Native.GetValue(native)));
            return managed;
        }

        private static object WriteRecord(object managed, Type nativeType, Texts.Outgoing texts)
        {
            if (managed == null) return BlankRecord(nativeType);
            object native = BlankRecord(nativeType);
            foreach (FieldMap m in MapOf(managed.GetType(), nativeType))
                m.Native.SetValue(native, m.Write(m.Managed.GetValue(managed, null), texts));
            return native;
        }

        private static List<FieldMap> MapOf(Type managedType, Type nativeType)
        {
            lock (MapsLock)
            {
                List<FieldMap> maps;
                if (!Maps.TryGetValue(managedType, out maps))
                {
                    maps = Build(managedType, nativeType);
                    Maps.Add(managedType, maps);
                }
                return maps;
            }
        }

        // A property matches the native field whose name is the same once
        // case and underscores are left aside ("theta_0" and Theta0).
        private static string Key(string name)
        {
            return name.Replace("_", "").ToLowerInvariant();
        }

        private static List<FieldMap> Build(Type managedType, Type nativeType)
        {
            var maps = new List<FieldMap>();
            var properties = new Dictionary<string, PropertyInfo>();
            foreach (PropertyInfo p in managedType.GetProperties(BindingFlags.Public | BindingFlags.Instance))
            {
                if (properties.ContainsKey(Key(p.Name)))
                    throw new InvalidOperationException(managedType.Name + "." + p.Name + " matches the same field as " +
                                                        properties[Key(p.Name)].Name);
                properties.Add(Key(p.Name), p);
            }
            foreach (FieldInfo f in nativeType.GetFields(BindingFlags.Public | BindingFlags.Instance))
            {
                if (f.Name == "reserved") continue;
                PropertyInfo p;
                if (!properties.TryGetValue(Key(f.Name), out p))
                    throw new InvalidOperationException(managedType.Name + " has no property for " +
                                                        nativeType.Name + "." + f.Name);
                properties.Remove(Key(f.Name));
                maps.Add(Pair(f, p));
            }
            if (properties.Count > 0)
                throw new InvalidOperationException(managedType.Name + "." +
                                                    string.Join(", ", properties.Values.Select(p => p.Name)) +
                                                    " has no field in " + nativeType.Name);
            return maps;
        }

        private static FieldMap Pair(FieldInfo f, PropertyInfo p)
        {
            Type n = f.FieldType, m = p.PropertyType;
            var map = new FieldMap { Native = f, Managed = p };
            if (n == m && n.IsPrimitive && n != typeof(IntPtr))
            {
                map.Read = v => v;
                map.Write = (v, t) => v;
            }
            else if (n == typeof(int[]) && m == typeof(int[]))
            {
                int capacity = Capacity(f);
                map.Read = v => ((int[])v).Clone();
                map.Write = (v, t) => Channels((int[])v, capacity, p.Name);
            }
            else if (n.IsArray && m.IsGenericType && m.GetGenericTypeDefinition() == typeof(List<>))
            {
                PairList(map, Capacity(f));
            }
            else if (IsRecord(n) && m.IsClass && m != typeof(string))
            {
                string name = p.DeclaringType.Name + "." + p.Name;
                map.Read = v => ReadRecord(v, m);
                map.Write = (v, t) =>
                {
                    // A missing group would go as zeros and overwrite the server's.
                    if (v == null) throw new ArgumentNullException(name, name + " is null: nothing was sent");
                    return WriteRecord(v, n, t);
                };
            }
            else
            {
                PairScalar(map, n, m);
            }
            if (map.Read == null)
                throw new InvalidOperationException("no conversion between " + f.DeclaringType.Name + "." + f.Name +
                                                    " (" + n.Name + ") and " + p.Name + " (" + m.Name + ")");
            return map;
        }

        // Texts, flags, dates and durations.
        private static void PairScalar(FieldMap map, Type n, Type m)
        {
            if (n == typeof(IntPtr) && m == typeof(string))
            {
                map.Read = v => Texts.Take((IntPtr)v);
                map.Write = (v, t) => t.Add((string)v);
            }
            else if (n == typeof(int) && m.IsEnum && Enum.GetUnderlyingType(m) == typeof(int))
            {
                map.Read = v => Enum.ToObject(m, (int)v);
                map.Write = (v, t) => Convert.ToInt32(v);
            }
            else if (n == typeof(byte) && m == typeof(bool))
            {
                map.Read = v => (byte)v != 0;
                map.Write = (v, t) => (byte)((bool)v ? 1 : 0);
            }
            else if (n == typeof(long) && m == typeof(DateTimeOffset))
            {
                map.Read = v => TimeConversions.FromEpochSeconds((long)v);
                map.Write = (v, t) => TimeConversions.ToEpochSeconds((DateTimeOffset)v);
            }
            else if (n == typeof(long) && m == typeof(TimeSpan))
            {
                map.Read = v => TimeConversions.FromMicroseconds((long)v);
                map.Write = (v, t) => TimeConversions.ToMicroseconds((TimeSpan)v);
            }
        }

        // A fixed array of texts or records and a managed list. Reading takes
        // every non-null text in order (the library fills from slot 0), or the
        // records up to the last one that is not blank; writing fills from
        // slot 0 and leaves the rest cleared, which ends the list. A record's
        // key text is never sent as null, so an entry keeps its place.
        private static void PairList(FieldMap map, int capacity)
        {
            Type element = map.Native.FieldType.GetElementType();
            Type item = map.Managed.PropertyType.GetGenericArguments()[0];
            string name = map.Managed.DeclaringType.Name + "." + map.Managed.Name;
            if (element == typeof(IntPtr) && item == typeof(string))
            {
                map.Read = v =>
                {
                    var list = new List<string>();
                    foreach (IntPtr block in (IntPtr[])v)
                        if (block != IntPtr.Zero) list.Add(Texts.Take(block));
                    return list;
                };
                map.Write = (v, t) =>
                {
                    var slots = new IntPtr[capacity];
                    IList list = CheckedList(v, capacity, name);
                    for (int i = 0; i < list.Count; ++i) slots[i] = t.Add((string)list[i]);
                    return slots;
                };
            }
            else if (IsRecord(element) && item.IsClass)
            {
                map.Read = v =>
                {
                    var entries = (Array)v;
                    IList list = (IList)Activator.CreateInstance(map.Managed.PropertyType);
                    int used = 0;
                    for (int i = 0; i < entries.Length; ++i)
                    {
                        object entry = entries.GetValue(i);
                        if (!entry.Equals(Activator.CreateInstance(element))) used = i + 1;
                        list.Add(ReadRecord(entry, item));  // frees the entry's texts
                    }
                    while (list.Count > used) list.RemoveAt(list.Count - 1);
                    return list;
                };
                map.Write = (v, t) =>
                {
                    Array entries = Array.CreateInstance(element, capacity);
                    IList list = CheckedList(v, capacity, name);
                    for (int i = 0; i < capacity; ++i)
                        entries.SetValue(i < list.Count ? WriteRecord(list[i] ?? Activator.CreateInstance(item),
                                                                      element, t)
                                                        : BlankRecord(element), i);
                    return entries;
                };
            }
        }

        private static IList CheckedList(object v, int capacity, string name)
        {
            // A null list would clear the server's: an empty one says so.
            if (v == null) throw new ArgumentNullException(name, name + " is null: nothing was sent");
            IList list = (IList)v;
            if (list.Count > capacity)
                throw new ArgumentException(name + " holds " + list.Count + " entries; the record has room for " +
                                            capacity);
            return list;
        }

        private static int[] Channels(int[] counts, int capacity, string name)
        {
            var channels = new int[capacity];
            if (counts == null) return channels;
            if (counts.Length > capacity)
                throw new ArgumentException(name + " holds " + counts.Length + " channels; the record has " + capacity);
            Array.Copy(counts, channels, counts.Length);
            return channels;
        }

        private static bool IsRecord(Type t)
        {
            return t.IsValueType && !t.IsPrimitive && !t.IsEnum;
        }

        private static int Capacity(FieldInfo f)
        {
            var marshal = (MarshalAsAttribute)Attribute.GetCustomAttribute(f, typeof(MarshalAsAttribute));
            if (marshal == null || marshal.SizeConst <= 0)
                throw new InvalidOperationException(f.DeclaringType.Name + "." + f.Name + " has no fixed capacity");
            return marshal.SizeConst;
        }
    }
}
