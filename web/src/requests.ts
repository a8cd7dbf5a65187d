// Which answer may still be shown. Calls may complete in any order; every
// request takes a ticket, and a ticket's answer is shown only while the ticket
// still says so.

export interface Ticket {
  // No request was started or dropped after this one.
  newest(): boolean;
  // No later request has been shown yet (an answer overtaken only by requests
  // still on their way is better than the older list on screen).
  newerThanShown(): boolean;
  // Marks this request's answer as the one on screen.
  shown(): void;
}

export class Requests {
  private started = 0;
  private onScreen = 0;

  start(): Ticket {
    const mine = ++this.started;
    return {
      newest: () => mine === this.started,
      newerThanShown: () => mine > this.onScreen,
      shown: () => {
        this.onScreen = Math.max(this.onScreen, mine);
      },
    };
  }

  // Answers of every request started so far are dropped.
  drop(): void {
    this.started++;
  }
}
