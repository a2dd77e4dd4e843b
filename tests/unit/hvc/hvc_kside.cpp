// SPDX-License-Identifier: GPL-2.0
/*
 * The hypervisor console fixture: one fake back end, the terminal layer's
 * calls done simply (a terminal is a record the fixture opens, the flip
 * buffer and SysRq log what reaches them), a poll thread that is never
 * started, and console registration as printk does when the command line
 * names no console. The core's file is included so that its console and
 * start-up function (static) can be reached.
 */
#include "../../../drivers/tty/hvc/hvc_console.cpp"

#include <norva/bug.h>
#include <norva/sprintf.h>

extern "C" {

char hv_out[4096];
int hv_out_len;
int hv_put_limit = 4096;
char hv_in[4096];
int hv_in_len;
static char hv_log[4096];

static void hv_event(const char *fmt, unsigned int v)
{
	size_t n = strlen(hv_log);

	snprintf(hv_log + n, sizeof(hv_log) - n, fmt, v);
}

static int fake_put_chars(uint32_t vtermno, const char *buf, int count)
{
	int n = count < hv_put_limit ? count : hv_put_limit;

	if (n > (int)sizeof(hv_out) - hv_out_len)
		n = (int)sizeof(hv_out) - hv_out_len;
	memcpy(hv_out + hv_out_len, buf, (size_t)n);
	hv_out_len += n;
	return n;
}

static int fake_get_chars(uint32_t vtermno, char *buf, int count)
{
	int n = count < hv_in_len ? count : hv_in_len;

	memcpy(buf, hv_in, (size_t)n);
	memmove(hv_in, hv_in + n, (size_t)(hv_in_len - n));
	hv_in_len -= n;
	return n;
}

static const struct hv_ops fake_ops = {
	.get_chars = fake_get_chars,
	.put_chars = fake_put_chars,
};

/* ---- The services the core calls ---- */

union thread_union init_thread_union __aligned(THREAD_SIZE);
static struct task_struct hv_task_rec;
struct task_struct *get_current(void)
{
	hv_task_rec.stack = &init_thread_union;
	return &hv_task_rec;
}
void schedule(void) { BUG(); }
long schedule_timeout_interruptible(long timeout) { BUG(); }
int wake_up_process(struct task_struct *p) { return 0; }
int _cond_resched(void) { return 0; }
struct task_struct *kthread_create_on_node(int (*threadfn)(void *data), void *data, int node,
					   const char namefmt[], ...)
{
	return &hv_task_rec; /* never run: the tests poll themselves */
}
bool kthread_should_stop(void) { return true; }
int kthread_stop(struct task_struct *k) { return 0; }

struct workqueue_struct *system_wq;
bool queue_work_on(int cpu, struct workqueue_struct *wq, struct work_struct *work) { return true; }
bool queue_work(struct workqueue_struct *wq, struct work_struct *work) { return true; }
bool cancel_work_sync(struct work_struct *work) { return false; }

void console_lock(void) {}
void console_unlock(void) {}
void register_console(struct console *co)
{
	if (co->index < 0)
		co->index = 0;
	if (!co->setup || co->setup(co, nullptr) == 0)
		co->flags |= CONSOLE_FLAG_ENABLED;
}

int request_threaded_irq(unsigned int irq, irq_handler_t handler, irq_handler_t thread_fn,
			 unsigned long flags, const char *name, void *dev)
{
	return 0;
}
const void *free_irq(unsigned int irq, void *dev_id) { return nullptr; }

struct ktermios tty_std_termios = {
	.c_iflag = ICRNL | IXON,
	.c_oflag = OPOST | ONLCR,
	.c_cflag = B38400 | CS8 | CREAD | HUPCL,
	.c_lflag = ISIG | ICANON | ECHO,
	.c_ispeed = 38400,
	.c_ospeed = 38400,
};

struct tty_driver *__tty_alloc_driver(unsigned int lines, struct module *owner, unsigned long flags)
{
	struct tty_driver *d = (struct tty_driver *)kzalloc(sizeof(*d), GFP_KERNEL);

	d->num = lines;
	return d;
}
void tty_set_operations(struct tty_driver *driver, const struct tty_operations *op) { driver->ops = op; }
int tty_register_driver(struct tty_driver *driver) { return 0; }
void put_tty_driver(struct tty_driver *driver) { kfree(driver); }

void tty_port_init(struct tty_port *port)
{
	memset(port, 0, sizeof(*port));
	spin_lock_init(&port->lock);
	mutex_init(&port->mutex);
	kref_init(&port->kref);
	/* An empty chunk: every insertion goes to __tty_insert_flip_char. */
	port->buf.tail = &port->buf.sentinel;
}
void tty_port_put(struct tty_port *port) {}
int tty_port_install(struct tty_port *port, struct tty_driver *driver, struct tty_struct *tty)
{
	tty->port = port;
	return 0;
}
struct tty_struct *tty_port_tty_get(struct tty_port *port) { return port->tty; }
void tty_port_tty_set(struct tty_port *port, struct tty_struct *tty) { port->tty = tty; }
void tty_kref_put(struct tty_struct *tty) {}
int tty_hung_up_p(struct file *filp) { return 0; }
void tty_hangup(struct tty_struct *tty) { hv_event("hangup ", 0); }
void tty_vhangup(struct tty_struct *tty) {}
void tty_wait_until_sent(struct tty_struct *tty, long timeout) {}
int tty_do_resize(struct tty_struct *tty, struct winsize *ws) { return 0; }

static int hv_wakeup_count[32];
void tty_wakeup(struct tty_struct *tty) { hv_wakeup_count[tty->index]++; }

int tty_buffer_request_room(struct tty_port *port, size_t size) { return (int)size; }
int __tty_insert_flip_char(struct tty_port *port, unsigned char ch, char flag)
{
	hv_event("rx:%02x ", ch);
	return 1;
}
void tty_flip_buffer_push(struct tty_port *port) {}
void handle_sysrq(int key) { hv_event("sysrq:%c ", (unsigned int)key); }

/* ---- The tests' calls ---- */

static struct tty_struct *hv_ttys[32];

void hv_setup(void)
{
	static bool done;

	if (!done)
		hvc_console_init();
	done = true;
}

int hv_instantiate(unsigned int vtermno, int index) { return hvc_instantiate(vtermno, index, &fake_ops); }

int hv_alloc(unsigned int vtermno, int outbuf_size)
{
	struct hvc_struct *hp = hvc_alloc(vtermno, 0, &fake_ops, outbuf_size);

	return IS_ERR(hp) ? (int)PTR_ERR(hp) : hp->index;
}

void hv_console_write(const char *s, unsigned int n) { hvc_console.write(&hvc_console, s, n); }
int hv_console_index(void) { return hvc_console.index; }

int hv_open(int index)
{
	struct tty_struct *tty = (struct tty_struct *)kzalloc(sizeof(*tty), GFP_KERNEL);

	tty->index = index;
	tty->termios = tty_std_termios;
	tty->driver = hvc_driver;
	int ret = hvc_driver->ops->install(hvc_driver, tty);
	if (ret)
		return ret;
	hv_ttys[index] = tty;
	return hvc_driver->ops->open(tty, nullptr);
}

int hv_write(int index, const char *s, int n)
{
	return hvc_driver->ops->write(hv_ttys[index], (const unsigned char *)s, n);
}
int hv_write_room(int index) { return hvc_driver->ops->write_room(hv_ttys[index]); }
int hv_wakeups(int index) { return hv_wakeup_count[index]; }
int hv_poll(int index)
{
	return __hvc_poll((struct hvc_struct *)hv_ttys[index]->driver_data, false);
}

const char *hv_events(void) { return hv_log; }
void hv_events_clear(void) { hv_log[0] = 0; }
void hv_reset_timeout(void) { timeout = TIMEOUT; }
unsigned int hv_next_timeout(void) { return hvc_next_timeout(); }

} /* extern "C" */
